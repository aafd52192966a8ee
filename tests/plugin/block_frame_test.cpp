#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/morvelt_defeedback.h"
#include "support/scratch.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 10^(-0.015) in single precision (0.9660509 to seven digits).
const float kCeiling = static_cast<float>(std::pow(10.0, -0.015));
constexpr int kRamp = 960;  // 20 ms at 48 kHz

using Channels = std::vector<std::vector<double>>;

// start shifts the time origin, so a tone cut into blocks continues without a jump: block b of
// 4000 samples passes b * 4000.
std::vector<double> Sine(double peak, double hz, int n, double phase = 0.0, int start = 0) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = peak * std::sin(2.0 * M_PI * hz * (start + i) / 48000.0 + phase);
    return x;
}

// The chain computes in float and writes doubles, so an untouched sample comes back as its nearest
// float: 0.1 returns as about 0.1000000015. The difference also tells a processed sample from a
// dry copy.
double Rounded(double x) { return static_cast<double>(static_cast<float>(x)); }

class BlockFrame : public ::testing::Test {
protected:
    void SetUp() override { Make(); }

    void Make(int nIn = 2, int nOut = 2, int maxBlock = 4096) {
        plugin = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
        Prepare(nIn, nOut, maxBlock);
    }
    // PrepareProcessing sizes the dry capture and the ramps from the rate, block size and channel
    // counts, so those have to be set first.
    void Prepare(int nIn, int nOut, int maxBlock) {
        plugin->SetProcessingSetup(48000.0, maxBlock);
        plugin->SetConnectedChannels(nIn, nOut);
        plugin->PrepareProcessing();
    }
    void Set(ParameterIndex p, double v) { plugin->GetParam(ToIndex(p))->Set(v); }
    // A fresh instance whose first block already takes the fully bypassed path.
    void MakeFullyBypassed(int nIn = 2, int nOut = 2, int maxBlock = 4096) {
        Make(nIn, nOut, maxBlock);
        Set(ParameterIndex::SoftBypass, 1.0);
        // Preparing again with the parameter already set starts the bypass ramp at its end value.
        // Without this the first block would still be a fading one.
        plugin->PrepareProcessing();
    }

    // One block; `in` needs at least two channels (the framework always
    // passes two), `out` as many as are connected.
    void Run(Channels& in, Channels& out, int n) {
        std::vector<double*> ip, op;
        for (auto& c : in) ip.push_back(c.data());
        for (auto& c : out) op.push_back(c.data());
        plugin->ProcessAudioBlock(ip.data(), op.data(), n);
    }
    // The fill of 7 is far from the expected output values, so a sample that was not written
    // stands out.
    Channels Out(int channels, int n, double fill = 7.0) {
        return Channels(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(n), fill));
    }
    ChannelMode Mode() const { return static_cast<ChannelMode>(plugin->channelMode.load()); }

    std::unique_ptr<MorveltDeFeedback> plugin;
};

TEST_F(BlockFrame, AtUnityGainTheOutputIsTheInputInSinglePrecision) {
    // The phase shift makes the channels differ, which keeps the block off the mono path, and a
    // peak of 0.5 stays well below the limiter's threshold of about 0.961.
    Channels in = {Sine(0.5, 440.0, 4096), Sine(0.5, 440.0, 4096, 1.0)};
    Channels out = Out(2, 4096);
    Run(in, out, 4096);
    EXPECT_EQ(Mode(), ChannelMode::Stereo);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(out[c][i], Rounded(in[c][i])) << c << ":" << i;
    }
    EXPECT_EQ(plugin->limiter.ceiling, kCeiling);
    EXPECT_NEAR(plugin->limiter.ceiling, 0.9660509, 5e-8);
    EXPECT_EQ(plugin->limiter.threshold, kCeiling * 0.995f);
}

TEST_F(BlockFrame, LoudSignalsStayUnderTheCeiling) {
    struct Case {
        double peak, inputDb, outputDb;
    };
    // 24 dB is a factor of about 15.85, so the gains of the last case ask for 0.7 x 15.85 x 15.85,
    // or about 176, and the output still has to stay within 0.966.
    for (const Case& k : {Case{1.0, 0.0, 0.0}, Case{1.0, 24.0, 0.0}, Case{0.9, 0.0, 24.0}, Case{0.7, 24.0, 24.0}}) {
        Make();
        Set(ParameterIndex::Input, k.inputDb);
        Set(ParameterIndex::Output, k.outputDb);
        double loudest = 0.0;
        for (int b = 0; b < 12; ++b) {  // one second, through the gain ramps
            Channels in = {Sine(k.peak, 997.0, 4000, 0.0, b * 4000), Sine(k.peak, 997.0, 4000, 0.5, b * 4000)};
            Channels out = Out(2, 4000);
            Run(in, out, 4000);
            for (const auto& c : out) {
                for (double x : c) loudest = std::max(loudest, std::fabs(x));
            }
        }
        EXPECT_LE(loudest, static_cast<double>(kCeiling)) << k.peak << " " << k.inputDb << " " << k.outputDb;
        // A lower bound as well, since silence or far too much gain reduction would also satisfy
        // the ceiling.
        EXPECT_GT(loudest, 0.9);
    }
}

TEST_F(BlockFrame, GainChangesRampLinearlyOverTwentyMilliseconds) {
    Set(ParameterIndex::Input, -6.0);
    // Constant input turns the output into a direct picture of the gain curve. The opposite sign
    // in channel 1 keeps the two channels different.
    Channels in = {std::vector<double>(2000, 0.25), std::vector<double>(2000, -0.25)};
    Channels out = Out(2, 2000);
    Run(in, out, 2000);
    // 0.1151292546497 is ln(10) / 20, so -6 dB becomes about 0.5012. The ramp then moves by
    // (0.5012 - 1) / 960, about -0.00052 per sample, and the first sample is already one step in,
    // at a gain of about 0.99948.
    const float target = static_cast<float>(std::exp(-6.0 * 0.1151292546497));
    const float step = (target - 1.0f) / kRamp;
    EXPECT_EQ(out[0][0], static_cast<double>(0.25f * (1.0f + step)));
    EXPECT_GT(out[0][kRamp - 2], out[0][kRamp - 1]);
    EXPECT_EQ(out[0][kRamp - 1], static_cast<double>(0.25f * target));  // lands exactly
    EXPECT_EQ(out[0][1999], static_cast<double>(0.25f * target));
}

TEST_F(BlockFrame, SoftBypassFadesToAnExactCopyAndThenBypassesFully) {
    Set(ParameterIndex::SoftBypass, 1.0);
    Channels in = {Sine(0.1, 300.0, 2048), Sine(0.1, 500.0, 2048)};
    Channels out = Out(2, 2048);
    Run(in, out, 2048);
    // The fade ends inside this block, but the path is chosen at the start of a block, so it still
    // runs the chain.
    EXPECT_FALSE(plugin->fullyBypassed);
    EXPECT_NE(out[0][10], in[0][10]);
    for (int i = kRamp - 1; i < 2048; ++i) {
        ASSERT_EQ(out[0][i], in[0][i]) << i;  // from where the ramp reaches 1.0
        ASSERT_EQ(out[1][i], in[1][i]) << i;
    }

    // The next block takes the fully bypassed path: the state is reset once
    // on entry, and the input is copied bit for bit (in place here).
    plugin->limiter.envelope = 0.3f;
    Channels io = {Sine(0.2, 300.0, 512), Sine(0.2, 500.0, 512)};
    // Negative zero equals 0.0 in a comparison, so it takes memcmp below to show that its sign bit
    // survived.
    io[0][7] = -0.0;
    const Channels copy = io;
    std::vector<double*> p = {io[0].data(), io[1].data()};
    plugin->ProcessAudioBlock(p.data(), p.data(), 512);
    EXPECT_TRUE(plugin->fullyBypassed);
    EXPECT_EQ(plugin->limiter.envelope, 0.0f);
    EXPECT_EQ(std::memcmp(io[0].data(), copy[0].data(), 512 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(io[1].data(), copy[1].data(), 512 * sizeof(double)), 0);

    plugin->limiter.envelope = 0.3f;
    Run(in, out, 512);
    EXPECT_EQ(plugin->limiter.envelope, 0.3f);  // reset only on entering, not every block

    // Off again: the fade back starts with the first sample of the next block.
    Set(ParameterIndex::SoftBypass, 0.0);
    plugin->limiter.envelope = 0.0f;
    Run(in, out, 512);
    EXPECT_FALSE(plugin->fullyBypassed);
    // Weight of the dry input after one step down from full bypass: 1 - 1 / 960, about 0.99896.
    // The rest is the processed sample, which enters as its float value while the dry part keeps
    // double precision.
    const double b = 1.0f + (0.0f - 1.0f) / static_cast<float>(kRamp);
    EXPECT_DOUBLE_EQ(out[0][0], b * in[0][0] + Rounded(in[0][0]) * (1.0 - b));
}

TEST_F(BlockFrame, IdenticalInputsTakeTheMonoPathUntilTheyDiffer) {
    Channels in = {Sine(0.3, 440.0, 1024), Sine(0.3, 440.0, 1024)};
    Channels out = Out(2, 1024);
    Run(in, out, 1024);
    EXPECT_EQ(Mode(), ChannelMode::MonoPath);
    EXPECT_TRUE(plugin->monoPathActive);
    EXPECT_EQ(out[0], out[1]);

    in[1][500] += 1e-3;
    Run(in, out, 1024);
    EXPECT_EQ(Mode(), ChannelMode::Stereo);
    EXPECT_EQ(out[0][500], Rounded(in[0][500]));  // each channel its own
    EXPECT_EQ(out[1][500], Rounded(in[1][500]));

    // Identical again, but channel 1's filter states still carry the
    // differing sample: the channels run apart until their states agree
    // (here after a reset of the chain).
    in[1] = in[0];
    Run(in, out, 1024);
    EXPECT_EQ(Mode(), ChannelMode::Stereo);
    plugin->ResetDspState();
    Run(in, out, 1024);
    EXPECT_EQ(Mode(), ChannelMode::MonoPath);

    // -0.0 and 0.0 compare equal but are different bytes: not identical.
    in[0][3] = 0.0;
    in[1][3] = -0.0;
    Run(in, out, 1024);
    EXPECT_EQ(Mode(), ChannelMode::Stereo);
}

TEST_F(BlockFrame, LeftChannelOnlyFeedsBothOutputsAndKeepsEachDryInput) {
    plugin->leftChannelOnly = 1;
    Set(ParameterIndex::SoftBypass, 1.0);  // fade out within the block
    Channels in = {Sine(0.2, 300.0, 2048), Sine(0.4, 700.0, 2048)};
    Channels out = Out(2, 2048);
    Run(in, out, 2048);
    EXPECT_EQ(Mode(), ChannelMode::LeftChannelOnly);
    for (int i = 0; i < 300; ++i) {
        // The dry share after i + 1 steps, for example 1 / 960 at the first sample. It weights
        // channel 1's own input, while the processed share comes from channel 0. The tolerance
        // leaves room for rounding in the ramp's running sum.
        const double b = plugin->bypassRamp.step * (i + 1);
        ASSERT_NEAR(out[1][i], b * in[1][i] + Rounded(in[0][i]) * (1.0 - b), 1e-6) << i;
    }
    for (int i = kRamp - 1; i < 2048; ++i) ASSERT_EQ(out[1][i], in[1][i]) << i;  // its own dry input

    Set(ParameterIndex::SoftBypass, 0.0);
    Make();
    plugin->leftChannelOnly = 1;
    Run(in, out, 2048);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[1][i], Rounded(in[0][i])) << i;

    Make(1, 1);
    plugin->leftChannelOnly = 1;
    Channels mono = Out(1, 64);
    Run(in, mono, 64);
    EXPECT_EQ(Mode(), ChannelMode::Mono);
}

TEST_F(BlockFrame, OutputsBeyondTheProcessedChannelsCopyOutputZero) {
    Make(2, 3);
    Channels in = {Sine(0.3, 440.0, 256), Sine(0.3, 660.0, 256)};
    Channels out = Out(3, 256);
    Run(in, out, 256);
    EXPECT_EQ(out[2], out[0]);
    EXPECT_NE(out[1], out[0]);

    Make(1, 2);  // mono in, stereo out
    Run(in, out, 256);
    EXPECT_EQ(Mode(), ChannelMode::Mono);
    EXPECT_EQ(out[1], out[0]);
}

TEST_F(BlockFrame, NonFiniteInputEntersAsZeroWithoutFallingBackToDry) {
    Channels in = {std::vector<double>(256, 0.1), std::vector<double>(256, -0.1)};
    in[0][10] = kNaN;
    in[0][20] = std::numeric_limits<double>::infinity();
    in[1][30] = 1e300;
    Channels out = Out(2, 256);
    Run(in, out, 256);
    EXPECT_EQ(out[0][10], 0.0);
    EXPECT_EQ(out[0][20], 0.0);
    EXPECT_EQ(out[1][30], 0.0);
    EXPECT_EQ(out[0][11], Rounded(0.1));  // processed, not the dry 0.1
    EXPECT_EQ(out[1][31], Rounded(-0.1));

    // During a soft-bypass fade a non-finite input must not poison the mix
    // either (0 x NaN would be NaN and send the whole block to the guard).
    in[1][30] = -0.1;
    Set(ParameterIndex::SoftBypass, 1.0);
    plugin->limiter.envelope = 0.2f;
    Run(in, out, 256);
    for (const auto& c : out) {
        for (double x : c) ASSERT_TRUE(std::isfinite(x));
    }
    EXPECT_EQ(out[0][10], 0.0);
    EXPECT_NE(out[0][11], 0.1);  // the block was not replaced by its dry input
    EXPECT_NE(plugin->limiter.envelope, 0.0f);  // and the state was not reset
}

class ScopedGuardVariable : public testing::ScopedEnvironment {
public:
    explicit ScopedGuardVariable(const char* value) : ScopedEnvironment("MORVELT_OUTPUT_GUARD", value) {}
};

TEST_F(BlockFrame, TheGuardReplacesANonFiniteBlockByItsSanitisedDryInputAndResets) {
    MakeFullyBypassed();  // non-finite input reaches the output as it is
    Channels in = {std::vector<double>(128, 0.1), std::vector<double>(128, -0.1)};
    in[0][5] = kNaN;
    in[1][6] = 1e39;  // finite in double, beyond single precision
    Channels out = Out(2, 128);
    plugin->limiter.envelope = 0.4f;
    Run(in, out, 128);
    EXPECT_EQ(plugin->limiter.envelope, 0.0f);
    for (int i = 0; i < 128; ++i) {
        // The block is replaced as a whole, and within the replacement just the offending samples
        // become zero. The others equal the double 0.1 exactly, not its float value.
        EXPECT_EQ(out[0][i], i == 5 ? 0.0 : 0.1) << i;
        EXPECT_EQ(out[1][i], i == 6 ? 0.0 : -0.1) << i;
    }

    // A block longer than the prepared maximum could not be captured: zeros.
    MakeFullyBypassed(2, 2, 64);
    Channels longIn = {std::vector<double>(100, 0.1), std::vector<double>(100, 0.1)};
    // The capture buffer holds 64 frames and the block has 100, so there is no dry input to fall
    // back on. One bad sample at the end of one channel therefore silences both channels
    // completely.
    longIn[0][99] = kNaN;
    Channels longOut = Out(2, 100);
    Run(longIn, longOut, 100);
    for (const auto& c : longOut) {
        for (double x : c) ASSERT_EQ(x, 0.0);
    }
}

TEST_F(BlockFrame, OnlyTheExactValueOffSwitchesTheGuardOff) {
    struct Case {
        const char* value;
        bool guarded;
    };
    for (const Case& k : {Case{"off", false}, Case{"OFF", true}, Case{"0", true}, Case{"", true},
                          Case{"off ", true}, Case{nullptr, true}}) {
        ScopedGuardVariable env(k.value);
        MakeFullyBypassed();
        EXPECT_EQ(plugin->dryFallback.enabled, k.guarded) << (k.value ? k.value : "(unset)");
        Channels in = {std::vector<double>(16, 0.1), std::vector<double>(16, 0.1)};
        in[0][2] = kNaN;
        Channels out = Out(2, 16);
        Run(in, out, 16);
        EXPECT_EQ(std::isnan(out[0][2]), !k.guarded);
    }
    // Read once at construction: a later change leaves the instance alone.
    std::unique_ptr<MorveltDeFeedback> guarded;
    {
        ScopedGuardVariable env(nullptr);
        guarded = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    }
    ScopedGuardVariable env("off");
    EXPECT_TRUE(guarded->dryFallback.enabled);
}

TEST_F(BlockFrame, ZeroAndNegativeFrameCountsWriteNothing) {
    Channels in = {std::vector<double>(8, 0.5), std::vector<double>(8, 0.5)};
    Channels out = Out(3, 8);
    Make(2, 3);
    for (int n : {0, -5}) {
        Run(in, out, n);
        for (const auto& c : out) {
            for (double x : c) EXPECT_EQ(x, 7.0);
        }
        EXPECT_EQ(Mode(), ChannelMode::Stereo);  // the bookkeeping still ran
        EXPECT_EQ(plugin->dryFallback.frames, 0);
    }
}

TEST_F(BlockFrame, FlushesDenormalsForTheBlockAndRestoresTheControlWord) {
    const unsigned before = _mm_getcsr();
    // In the SSE control word 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero. Either bit
    // already set would make the checks below meaningless.
    ASSERT_EQ(before & 0x8040u, 0u);  // the test runs without flush-to-zero
    // Ordinary numbers in double but subnormal in float, whose smallest normal value is about
    // 1.18e-38, so they become subnormal on conversion unless flushed.
    Channels in = {std::vector<double>(32, 1e-40), std::vector<double>(32, -1e-41)};
    Channels out = Out(2, 32);
    Run(in, out, 32);
    EXPECT_EQ(_mm_getcsr(), before);
    for (const auto& c : out) {
        for (double x : c) EXPECT_EQ(x, 0.0);  // a subnormal float would otherwise come through
    }
    // Shows that float can hold 1e-40 as a subnormal, so the zeros above come from flushing, not
    // from the number being out of range.
    EXPECT_NE(static_cast<float>(1e-40), 0.0f);
}

TEST_F(BlockFrame, PrepareProcessingReallocatesOnlyWhenTheSizeChanges) {
    const double* first = plugin->dryFallback.buffer.data();
    EXPECT_EQ(plugin->dryFallback.capacity, 4096);
    EXPECT_EQ(plugin->dryFallback.maxChannels, 2);
    plugin->SetProcessingSetup(44100.0, 4096);
    plugin->PrepareProcessing();
    // An unchanged address shows that a new sample rate alone did not reallocate.
    EXPECT_EQ(plugin->dryFallback.buffer.data(), first);
    plugin->SetProcessingSetup(44100.0, 8192);
    plugin->PrepareProcessing();
    EXPECT_EQ(plugin->dryFallback.capacity, 8192);
    EXPECT_EQ(plugin->dryFallback.buffer.size(), 16384u);
    EXPECT_EQ(plugin->inputGainRamp.length, 882);
}

TEST_F(BlockFrame, MetersReachTheEditorFromBothPaths) {
    testing::FakeEditorLink editor;
    plugin->AttachEditor(&editor);
    Channels in = {Sine(0.5, 440.0, 4800), Sine(0.5, 440.0, 4800)};
    Channels out = Out(2, 4800);
    Run(in, out, 4800);
    plugin->IdleTick();
    int input = 0, output = 0;
    for (const auto& m : editor.messages) {
        if (m.msgTag != fw::kMeterDataMessage) continue;  // the input level rides along
        input += m.ctrlTag == MorveltDeFeedback::kInputMeterTag;
        output += m.ctrlTag == MorveltDeFeedback::kOutputMeterTag;
    }
    EXPECT_GT(input, 0);
    EXPECT_EQ(input, output);

    editor.messages.clear();
    MakeFullyBypassed();
    plugin->AttachEditor(&editor);
    Run(in, out, 4800);
    EXPECT_TRUE(plugin->fullyBypassed);
    plugin->IdleTick();
    EXPECT_FALSE(editor.messages.empty());
}

}  // namespace
}  // namespace morvelt
