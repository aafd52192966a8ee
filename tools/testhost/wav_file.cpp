/*
 * Reads and writes RIFF/WAVE files, converting between the stored sample formats and the buffer's
 * samples, where full scale is 1.0. Reading walks the chunks up to the sample data, checks the
 * format as a whole and only then decodes. Writing encodes the complete file in memory before it
 * opens the target. Both directions assemble numbers byte by byte in little-endian order, so the
 * host's own byte order does not matter, and both report failure through Fail.
 */
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "framework/utf8_path.h"

namespace morvelt::testhost {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Files the host reads are sound files of a few minutes; a bound keeps a
// damaged size field from asking for gigabytes.
constexpr std::uint64_t kMaxDataBytes = 1ull << 31;

// Returns false in every case so that callers can report and leave in one statement; `error` may
// be null when the text is not wanted.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::uint32_t Le32(const unsigned char* p) {
    // Each byte is widened before its shift; a plain p[3] << 24 would be done in int and could
    // reach the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

void Put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Takes only the combinations ReadWavFile lets through: a float that is not 32 bits is read as 64,
// and PCM of any other width than 8, 16 or 24 as 32.
double DecodeSample(const unsigned char* p, std::uint16_t format, unsigned bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            float f;
            std::uint32_t u = Le32(p);
            std::memcpy(&f, &u, 4);
            return f;
        }
        std::uint64_t u = std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    switch (bits) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives
        // 0.9921875.
        case 8: return (static_cast<int>(p[0]) - 128) / 128.0;
        case 16: return static_cast<std::int16_t>(Le16(p)) / 32768.0;
        case 24: {
            // The three bytes go to the top of the word so that shifting back down copies the sign
            // bit: FF FF FF becomes 0xFFFFFF00, then -1.
            std::int32_t v = static_cast<std::int32_t>(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                                                       std::uint32_t(p[2]) << 24) >>
                             8;
            return v / 8388608.0;
        }
        default: return static_cast<std::int32_t>(Le32(p)) / 2147483648.0;
    }
}

// Rounds and clamps to the integer range, which has one more step below zero than above. For 16
// bits, 1.0 scales to 32768 and is held at 32767, while -1.0 gives -32768 exactly. The comparisons
// are made in double, before the cast, because casting an out-of-range value is undefined.
std::int32_t ToPcm(double v, double scale, std::int32_t max) {
    const double scaled = std::nearbyint(v * scale);
    if (!(scaled < max)) return max;  // NaN too
    if (scaled < -max - 1.0) return -max - 1;
    return static_cast<std::int32_t>(scaled);
}

}  // namespace

bool ReadWavFile(const std::string& path, AudioBuffer& out, std::string* error) {
    std::ifstream file(fw::PathFromUtf8(path), std::ios::binary);
    if (!file) return Fail(error, "cannot read " + path);
    unsigned char riff[12];
    if (!file.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Fail(error, path + " is not a WAV file");
    }
    std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::vector<unsigned char> data;
    // Ends at the data chunk or at the end of the file. A file with a format but no data chunk is
    // read as a buffer of zero frames.
    for (;;) {
        unsigned char head[8];
        if (!file.read(reinterpret_cast<char*>(head), 8)) break;
        const std::uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The first 16 bytes are the fields read below; the upper bound is the size of the
            // local buffer.
            if (size < 16 || size > 64) return Fail(error, path + ": bad format chunk");
            unsigned char fmt[64];
            if (!file.read(reinterpret_cast<char*>(fmt), size)) return Fail(error, path + ": truncated");
            format = Le16(fmt);
            channels = Le16(fmt + 2);
            rate = Le32(fmt + 4);
            blockAlign = Le16(fmt + 12);
            bits = Le16(fmt + 14);
            // The extensible form keeps the real format code in the first two bytes of its
            // sub-format, at offset 24, hence the minimum of 26. A shorter chunk leaves the code
            // as it is, and it is refused as unsupported further down.
            if (format == kFormatExtensible && size >= 26) format = Le16(fmt + 24);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Samples are not looked for again later, so the format has to come first.
            if (!haveFormat) return Fail(error, path + ": data before format");
            if (size > kMaxDataBytes) return Fail(error, path + ": data chunk too large");
            data.resize(size);
            file.read(reinterpret_cast<char*>(data.data()), size);
            data.resize(static_cast<std::size_t>(file.gcount()));  // a cut-off file keeps what it has
            break;
        } else {
            // Chunks are padded to an even length that the size field leaves out: a size of 5
            // skips 6 bytes.
            file.seekg(size + (size & 1u), std::ios::cur);
            if (!file) break;
        }
        // The same padding for a format chunk, whose contents were read rather than skipped.
        if (size & 1u && std::memcmp(head, "fmt ", 4) == 0) file.seekg(1, std::ios::cur);
    }
    if (!haveFormat) return Fail(error, path + ": no format chunk");
    const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt) return Fail(error, path + ": unsupported sample format");
    if (channels == 0 || rate == 0) return Fail(error, path + " has no channels or no sample rate");
    // Also guarantees that the divisor below is not zero, as channels and bits have been checked
    // by now.
    if (blockAlign != channels * (bits / 8)) return Fail(error, path + ": bad block alignment");
    // Rounds down, so an incomplete last frame is dropped: 1003 bytes at 4 per frame give 250
    // frames.
    const std::size_t frames = data.size() / blockAlign;
    // First write to `out`: a read refused by one of the checks above leaves the caller's buffer
    // as it was.
    out = AudioBuffer(channels, frames, rate);
    const unsigned bytes = bits / 8u;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            out.channels[c][i] = DecodeSample(&data[i * blockAlign + c * bytes], format, bits);
    return true;
}

bool WriteWavFile(const std::string& path, const AudioBuffer& audio, SampleFormat format, std::string* error) {
    const std::size_t channels = audio.ChannelCount();
    // The channel count has to fit a 16-bit field, and the negated comparison also refuses a NaN
    // sample rate.
    if (channels == 0 || channels > 0xFFFF || !(audio.sampleRate > 0))
        return Fail(error, "cannot write " + path + ": unsupported layout");
    unsigned bits = 32;
    std::uint16_t tag = kFormatFloat;
    switch (format) {
        case SampleFormat::Pcm16:
            bits = 16;
            tag = kFormatPcm;
            break;
        case SampleFormat::Pcm24:
            bits = 24;
            tag = kFormatPcm;
            break;
        case SampleFormat::Float32: bits = 32; break;
        case SampleFormat::Float64: bits = 64; break;
    }
    const std::size_t frames = audio.Frames();
    const std::uint64_t dataBytes = std::uint64_t(frames) * channels * (bits / 8);
    // The sizes are 32-bit fields. The margin of 64 covers the up to 48 bytes that the RIFF size
    // adds to the sample data.
    if (dataBytes > 0xFFFFFFFFull - 64) return Fail(error, "cannot write " + path + ": too long for WAV");
    // The header holds whole hertz only, so the rate is rounded to the nearest: 44099.6 is stored
    // as 44100.
    const auto rate = static_cast<std::uint32_t>(audio.sampleRate + 0.5);
    const bool extended = tag == kFormatFloat;  // float WAV carries a fact chunk
    std::vector<unsigned char> out;
    out.reserve(64 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: the WAVE tag, the format chunk, the fact chunk if there is
    // one, and the data chunk. 100 stereo frames of 16 bits are 400 data bytes and give 436.
    Put32(out, static_cast<std::uint32_t>(4 + 8 + 16 + (extended ? 12 : 0) + 8 + dataBytes));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, tag);
    Put16(out, static_cast<std::uint32_t>(channels));
    Put32(out, rate);
    Put32(out, static_cast<std::uint32_t>(rate * channels * (bits / 8)));
    Put16(out, static_cast<std::uint32_t>(channels * (bits / 8)));
    Put16(out, bits);
    if (extended) {
        out.insert(out.end(), {'f', 'a', 'c', 't'});
        Put32(out, 4);
        Put32(out, static_cast<std::uint32_t>(frames));
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            const double v = audio.channels[c][i];
            if (format == SampleFormat::Pcm16) {
                Put16(out, static_cast<std::uint32_t>(ToPcm(v, 32768.0, 32767)) & 0xFFFF);
            } else if (format == SampleFormat::Pcm24) {
                // The unsigned cast keeps the two's complement bits, and the low three bytes are
                // the sample: -1 is written as FF FF FF.
                const auto s = static_cast<std::uint32_t>(ToPcm(v, 8388608.0, 8388607));
                out.push_back(static_cast<unsigned char>(s));
                out.push_back(static_cast<unsigned char>(s >> 8));
                out.push_back(static_cast<unsigned char>(s >> 16));
            } else if (format == SampleFormat::Float32) {
                constexpr double kMax = 3.4028234663852886e38;
                // Values beyond the float range become infinities explicitly, since the cast would
                // be undefined for them. NaN fails both comparisons and stays NaN.
                const float f = v > kMax ? HUGE_VALF : v < -kMax ? -HUGE_VALF : static_cast<float>(v);
                std::uint32_t u;
                std::memcpy(&u, &f, 4);
                Put32(out, u);
            } else {
                std::uint64_t u;
                std::memcpy(&u, &v, 8);
                Put32(out, static_cast<std::uint32_t>(u));
                Put32(out, static_cast<std::uint32_t>(u >> 32));
            }
        }
    }
    // Opening truncates an existing file, so it waits until the layout and length have been
    // accepted.
    std::ofstream file(fw::PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out while the result can still be checked; the stream's
    // destructor would not report a failure.
    if (!file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size())) ||
        !file.flush()) {
        return Fail(error, "cannot write " + path + ": short write");
    }
    return true;
}

}  // namespace morvelt::testhost
