// The test host's own WAV reader and writer (the Windows host has no
// libsndfile) against libsndfile, which the Linux host uses: each reads what
// the other wrote, sample for sample.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "audio_file.h"
#include "wav_file.h"

namespace morvelt::hosttest {
namespace {

namespace fs = std::filesystem;
using testhost::AudioBuffer;
using testhost::SampleFormat;

// Runs once per sample format, each time with a fresh folder and the same stereo signal.
class WavFile : public ::testing::TestWithParam<SampleFormat> {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/quelmar-wav-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        audio = AudioBuffer(2, 1001, 44100);
        for (std::size_t i = 0; i < audio.Frames(); ++i) {
            audio.channels[0][i] = std::sin(0.01 * double(i)) * 0.9;
            // Every seventh frame is -1.0, the bottom of the PCM range, so full scale is covered.
            // The channels differ, so swapped or merged channels show up.
            audio.channels[1][i] = (i % 7 == 0) ? -1.0 : 0.25 * std::cos(0.3 * double(i));
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // One step of the format: 1/2^15 at 16 bits and 1/2^23 at 24. For Float32, 6e-8 is about the
    // spacing of floats just below 1.0 (2^-24); doubles must come back exactly.
    static double Tolerance(SampleFormat f) {
        switch (f) {
            case SampleFormat::Pcm16: return 1.0 / 32768.0;
            case SampleFormat::Pcm24: return 1.0 / 8388608.0;
            case SampleFormat::Float32: return 6e-8;
            case SampleFormat::Float64: return 0.0;
        }
        return 0.0;
    }
    // The ASSERT macros need a void function and leave only this helper, so the first differing
    // sample ends the comparison but not the calling test.
    static void ExpectSame(const AudioBuffer& a, const AudioBuffer& b, double tolerance) {
        ASSERT_EQ(a.ChannelCount(), b.ChannelCount());
        ASSERT_EQ(a.Frames(), b.Frames());
        EXPECT_EQ(a.sampleRate, b.sampleRate);
        for (std::size_t c = 0; c < a.ChannelCount(); ++c)
            for (std::size_t i = 0; i < a.Frames(); ++i)
                ASSERT_NEAR(a.channels[c][i], b.channels[c][i], tolerance) << "channel " << c << " frame " << i;
    }
    fs::path dir;
    AudioBuffer audio;
};

TEST_P(WavFile, OursReadsWhatLibsndfileWroteAndTheOtherWayRound) {
    const std::string bySndfile = (dir / "sndfile.wav").string();
    const std::string byOurs = (dir / "ours.wav").string();
    ASSERT_TRUE(testhost::WriteAudioFile(bySndfile, audio, GetParam()));
    ASSERT_TRUE(testhost::WriteWavFile(byOurs, audio, GetParam()));

    AudioBuffer a, b, fromSndfile;
    ASSERT_TRUE(testhost::ReadWavFile(bySndfile, a));
    ASSERT_TRUE(testhost::ReadAudioFile(byOurs, b));
    ASSERT_TRUE(testhost::ReadAudioFile(bySndfile, fromSndfile));
    ExpectSame(a, fromSndfile, 0.0);  // both readers decode the same bytes alike
    // The writers may round a PCM value to the neighbouring step.
    ExpectSame(b, fromSndfile, Tolerance(GetParam()));
    // Ties the result to the source signal: two readers agreeing with each other would not show
    // that the file holds the right values.
    ExpectSame(a, audio, Tolerance(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Formats, WavFile,
                         ::testing::Values(SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Float32,
                                           SampleFormat::Float64));

TEST(WavFileInput, DamagedFilesAreRefusedOrCutShort) {
    char pattern[] = "/tmp/quelmar-wav-bad-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    AudioBuffer good(1, 100, 48000);
    for (std::size_t i = 0; i < 100; ++i) good.channels[0][i] = 0.5;
    const std::string path = (dir / "good.wav").string();
    ASSERT_TRUE(testhost::WriteWavFile(path, good, SampleFormat::Pcm16));
    // The extra parentheses around the first iterator below keep the line from being parsed as a
    // function declaration.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto write = [&](const std::string& name, const std::string& content) {
        const std::string p = (dir / name).string();
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is handed to the reader.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    };
    AudioBuffer out;
    std::string error;
    EXPECT_FALSE(testhost::ReadWavFile(write("empty.wav", ""), out, &error));
    EXPECT_FALSE(testhost::ReadWavFile(write("text.wav", "hello, not a sound file"), out, &error));
    // 20 bytes are the 12-byte RIFF header plus the fmt chunk's name and size; the format fields
    // themselves are gone.
    EXPECT_FALSE(testhost::ReadWavFile(write("header.wav", bytes.substr(0, 20)), out, &error));
    std::string hugeData = bytes;
    hugeData[40] = hugeData[41] = hugeData[42] = hugeData[43] = '\xff';  // data size 4 GiB
    EXPECT_FALSE(testhost::ReadWavFile(write("huge.wav", hugeData), out, &error));
    std::string noChannels = bytes;
    // Bytes 22 and 23 hold the channel count; zero channels would leave a frame with no size.
    noChannels[22] = noChannels[23] = 0;
    EXPECT_FALSE(testhost::ReadWavFile(write("mute.wav", noChannels), out, &error));
    // A file cut off inside its data keeps the whole frames it has.
    ASSERT_TRUE(testhost::ReadWavFile(write("cut.wav", bytes.substr(0, 44 + 61)), out, &error)) << error;
    // The header still announces 200 bytes (100 mono 16-bit frames), but 61 follow it: 30 whole
    // frames and one odd byte, which is dropped.
    EXPECT_EQ(out.Frames(), 30u);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// 1e300 is far beyond the largest float, about 3.4e38, so each sign becomes its infinity and must
// not be clipped to 1.0. 2.5 is above full scale but exact in a float, hence the comparison
// without tolerance.
TEST(WavFileInput, FloatOutputKeepsOutOfRangeValuesAsInfinities) {
    char pattern[] = "/tmp/quelmar-wav-inf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    AudioBuffer a(1, 3, 48000);
    a.channels[0] = {1e300, -1e300, 2.5};
    const std::string path = (dir / "inf.wav").string();
    ASSERT_TRUE(testhost::WriteWavFile(path, a, SampleFormat::Float32));
    AudioBuffer back;
    ASSERT_TRUE(testhost::ReadWavFile(path, back));
    EXPECT_EQ(back.channels[0][0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(back.channels[0][1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(back.channels[0][2], 2.5);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace morvelt::hosttest
