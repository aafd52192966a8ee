/*
 * Moves sound between files on disk and AudioBuffer. Files interleave their channels while the
 * buffer keeps each in its own vector, so the libsndfile reader ends, and its writer begins, with
 * a reordering pass. The build picks one of two bodies for the same pair of functions: libsndfile
 * when QUELMAR_HAVE_SNDFILE is defined, otherwise calls passed straight on to the WAV code.
 */
#include "audio_file.h"

#if defined(QUELMAR_HAVE_SNDFILE)
#include <sndfile.h>
#else
#include "wav_file.h"
#endif

#include <vector>

namespace morvelt::testhost {

#if defined(QUELMAR_HAVE_SNDFILE)

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // With no handle to ask, sf_strerror(nullptr) gives the reason of the failed open.
        SetError(error, "cannot read " + path + ": " + sf_strerror(nullptr));
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        SetError(error, path + " has no channels or no sample rate");
        return false;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<double> interleaved;
    std::vector<double> chunk(4096 * channels);
    for (;;) {
        // The count is in frames, so a full stereo chunk fills 8192 doubles. Reading goes on until
        // nothing comes, without relying on the frame count in the header.
        const sf_count_t got = sf_readf_double(file, chunk.data(), 4096);
        if (got <= 0) break;
        interleaved.insert(interleaved.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(got) * info.channels);
    }
    sf_close(file);
    const std::size_t frames = interleaved.size() / channels;
    out = AudioBuffer(channels, frames, static_cast<double>(info.samplerate));
    // Frame i of channel c sits at i * channels + c: in stereo, frame 2 of channel 1 is value 5.
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c) out.channels[c][i] = interleaved[i * channels + c];
    return true;
}

bool WriteAudioFile(const std::string& path, const AudioBuffer& audio, SampleFormat format, std::string* error) {
    SF_INFO info{};
    info.channels = static_cast<int>(audio.ChannelCount());
    // Adding 0.5 before the cast rounds to the nearest whole rate: 44099.6 becomes 44100, not
    // 44099.
    info.samplerate = static_cast<int>(audio.sampleRate + 0.5);
    int subtype = SF_FORMAT_FLOAT;
    switch (format) {
        case SampleFormat::Pcm16: subtype = SF_FORMAT_PCM_16; break;
        case SampleFormat::Pcm24: subtype = SF_FORMAT_PCM_24; break;
        case SampleFormat::Float32: subtype = SF_FORMAT_FLOAT; break;
        case SampleFormat::Float64: subtype = SF_FORMAT_DOUBLE; break;
    }
    info.format = SF_FORMAT_WAV | subtype;
    if (info.channels <= 0 || !sf_format_check(&info)) {
        SetError(error, "cannot write " + path + ": unsupported layout");
        return false;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        SetError(error, "cannot write " + path + ": " + sf_strerror(nullptr));
        return false;
    }
    // Without clipping, values beyond full scale can wrap round to the opposite sign in the PCM
    // formats.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const std::size_t channels = audio.ChannelCount();
    const std::size_t frames = audio.Frames();
    std::vector<double> interleaved(frames * channels);
    // Each channel is read up to the length of the first, so none may be shorter.
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = audio.channels[c][i];
    const sf_count_t written = sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    const int closed = sf_close(file);
    // An empty buffer passes, with 0 frames asked and 0 written. The result of closing counts too,
    // since closing still finishes the file.
    if (written != static_cast<sf_count_t>(frames) || closed != 0) {
        SetError(error, "cannot write " + path + ": short write");
        return false;
    }
    return true;
}

#else

// Without libsndfile (the Windows host): WAV files only.
bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string* error) {
    return ReadWavFile(path, out, error);
}

bool WriteAudioFile(const std::string& path, const AudioBuffer& audio, SampleFormat format, std::string* error) {
    return WriteWavFile(path, audio, format, error);
}

#endif

// Names match in lower case only, and an unknown one leaves `out` unchanged.
bool ParseSampleFormat(const std::string& text, SampleFormat& out) {
    if (text == "pcm16") out = SampleFormat::Pcm16;
    else if (text == "pcm24") out = SampleFormat::Pcm24;
    else if (text == "float" || text == "float32") out = SampleFormat::Float32;
    else if (text == "double" || text == "float64") out = SampleFormat::Float64;
    else return false;
    return true;
}

}  // namespace morvelt::testhost
