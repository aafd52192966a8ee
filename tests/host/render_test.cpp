// Audio through the module as a DAW drives it: rates, precisions, block
// plans, the ceiling, both bypasses and automation.
#include <cmath>
#include <tuple>

#include "host_fixture.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

constexpr int kMaxBlock = 512;

AudioBuffer RenderFresh(const AudioBuffer& in, Precision precision, BlockSizes sizes,
                        std::vector<std::tuple<Vst::ParamID, double, std::int64_t>> plain = {}, bool inPlace = false) {
    Host host;
    if (!host || !host.Start(in.sampleRate, sizes.Max(), precision, static_cast<int>(in.ChannelCount()))) return {};
    std::vector<AutomationPoint> points;
    for (const auto& [id, value, frame] : plain) points.push_back(host.Plain(id, value, frame));
    ProcessDriver driver(*host, static_cast<int>(in.ChannelCount()), sizes.Max(), precision, in.sampleRate);
    driver.SetInPlace(inPlace);
    AudioBuffer out;
    const testhost::RenderTiming t = driver.Render(in, out, sizes, points);
    EXPECT_EQ(t.firstError, kResultOk);
    return out;
}

// Every output sample finite and within the ceiling.
::testing::AssertionResult WithinCeiling(const AudioBuffer& out, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    for (std::size_t c = 0; c < out.ChannelCount(); ++c)
        for (std::size_t i = from; i < std::min(to, out.Frames()); ++i) {
            const double y = out.channels[c][i];
            if (!std::isfinite(y) || std::fabs(y) > Ceiling())
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": " << y;
        }
    return ::testing::AssertionSuccess();
}

std::size_t AtCeiling(const AudioBuffer& out) {
    std::size_t n = 0;
    for (const auto& ch : out.channels)
        for (double y : ch) n += std::fabs(y) >= Ceiling() - 1e-6;
    return n;
}

double Rms(const AudioBuffer& a, std::size_t from, std::size_t to) {
    double sum = 0;
    std::size_t n = 0;
    for (const auto& ch : a.channels)
        for (std::size_t i = from; i < std::min(to, ch.size()); ++i, ++n) sum += ch[i] * ch[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// A vocal-like line that is quiet for its first half and driven 10 dB over
// full scale in its second, rounded to single precision so that a 32-bit
// host carries exactly the same samples as a 64-bit one.
AudioBuffer TestLine(std::size_t channels, double rate) {
    const auto frames = static_cast<std::size_t>(rate * 0.25);
    AudioBuffer a = VoiceLike(channels, frames, rate, 7);
    const double scale = 0.5 / Peak(a);
    for (auto& ch : a.channels)
        for (std::size_t i = 0; i < frames; ++i) ch[i] *= i < frames / 2 ? scale : scale * 6.3;
    return ToFloatPrecision(a);
}

class RenderAt : public ::testing::TestWithParam<std::tuple<double, int>> {};

// Constant parameters make every per-block update idempotent, so the block
// plan must not change a single sample; and a chain that computes in single
// precision with a double mix of weight 0 or 1 gives 32-bit hosts the very
// samples 64-bit hosts get.
TEST_P(RenderAt, BlockPlansAndPrecisionsGiveTheSameSamples) {
    const auto [rate, channels] = GetParam();
    const AudioBuffer in = TestLine(static_cast<std::size_t>(channels), rate);
    const AudioBuffer reference = RenderFresh(in, Precision::Float64, BlockSizes::Fixed(kMaxBlock));
    ASSERT_EQ(reference.Frames(), in.Frames());
    EXPECT_TRUE(WithinCeiling(reference));
    EXPECT_GT(AtCeiling(reference), 0u) << "the hot half never reached the ceiling";
    // The quiet half keeps its level (no stage is on at the defaults but the
    // wide-open filters).
    const std::size_t half = in.Frames() / 2;
    EXPECT_NEAR(20 * std::log10(Rms(reference, half / 4, half) / Rms(in, half / 4, half)), 0.0, 1.0);

    struct Plan {
        const char* name;
        Precision precision;
        BlockSizes sizes;
    } plans[] = {
        {"64-bit, blocks of 1", Precision::Float64, BlockSizes::Fixed(1)},
        {"64-bit, random blocks", Precision::Float64, BlockSizes::Random(kMaxBlock, 3)},
        {"32-bit, maximum blocks", Precision::Float32, BlockSizes::Fixed(kMaxBlock)},
        {"32-bit, random blocks", Precision::Float32, BlockSizes::Random(kMaxBlock, 4)},
        {"32-bit, blocks of 1", Precision::Float32, BlockSizes::Fixed(1)},
    };
    for (Plan& p : plans) {
        SCOPED_TRACE(p.name);
        // Random plans announce the maximum; a plan of 1 announces 1.
        const AudioBuffer out = RenderFresh(in, p.precision, p.sizes);
        EXPECT_TRUE(SameSamples(out, reference));
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndChannels, RenderAt,
                         ::testing::Combine(::testing::Values(22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == 1 ? "_mono" : "_stereo");
                         });

TEST(Render, CeilingHoldsWhateverDrivesIt) {
    using Settings = std::vector<std::tuple<Vst::ParamID, double, std::int64_t>>;
    struct Case {
        const char* name;
        double peak;
        Settings settings;
    } cases[] = {
        {"full scale, Input +24 dB", 1.0, {{kInput, 24, 0}}},
        {"full scale, Output +24 dB", 1.0, {{kOutput, 24, 0}}},
        {"+12 dBFS sine", 4.0, {}},
        {"+120 dBFS sine, both gains up", 1e6, {{kInput, 24, 0}, {kOutput, 24, 0}}},
    };
    for (const Case& c : cases)
        for (Precision p : {Precision::Float32, Precision::Float64}) {
            SCOPED_TRACE(::testing::Message() << c.name << (p == Precision::Float32 ? ", 32" : ", 64"));
            const AudioBuffer in = Sine(2, 24000, 48000, 997, c.peak);
            const AudioBuffer out = RenderFresh(in, p, BlockSizes::Random(kMaxBlock, 11), c.settings);
            ASSERT_EQ(out.Frames(), in.Frames());
            EXPECT_TRUE(WithinCeiling(out));
            // Held at the ceiling, not muted below it.
            EXPECT_GT(Peak(out), 0.9 * Ceiling());
        }
}

TEST(Render, ZeroLatencyAClickComesOutAtOnce) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        AudioBuffer in(1, 4800, 48000);
        in.channels[0][1000] = 0.5;
        const AudioBuffer out = RenderFresh(in, p, BlockSizes::Fixed(256));
        ASSERT_EQ(out.Frames(), in.Frames());
        for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(out.channels[0][i], 0.0) << "frame " << i;
        EXPECT_GT(std::fabs(out.channels[0][1000]), 0.1);
    }
}

TEST(Render, HostBypassCopiesTheInputItself) {
    for (int channels : {1, 2})
        for (Precision p : {Precision::Float32, Precision::Float64}) {
            SCOPED_TRACE(::testing::Message() << channels << " ch, " << (p == Precision::Float32 ? "32" : "64"));
            // Hot enough that the limiter would change every peak.
            AudioBuffer in = ToFloatPrecision(Noise(static_cast<std::size_t>(channels), 9600, 48000, 3.0, 5));
            // Bypass from the first block; then off at 4096 and on at 6144 (block edges).
            const AudioBuffer out = RenderFresh(in, p, BlockSizes::Fixed(256),
                                                {{kHostBypass, 1, 0}, {kHostBypass, 0, 4096}, {kHostBypass, 1, 6144}});
            EXPECT_TRUE(SameSamples(out, in, 0, 4096));
            EXPECT_TRUE(WithinCeiling(out, 4096, 6144));
            EXPECT_FALSE(SameSamples(out, in, 4096, 6144)) << "processing never resumed";
            EXPECT_TRUE(SameSamples(out, in, 6144));
        }
}

TEST(Render, SoftBypassEndsOnTheExactInput) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        SCOPED_TRACE(p == Precision::Float32 ? "32" : "64");
        const AudioBuffer in = ToFloatPrecision(Noise(2, 48000, 48000, 2.0, 9));
        const AudioBuffer out = RenderFresh(in, p, BlockSizes::Random(kMaxBlock, 2), {{kSoftBypass, 1, 0}});
        // The 20 ms fade is over by frame 960 at 48 kHz.
        EXPECT_TRUE(SameSamples(out, in, 960));
        EXPECT_TRUE(AllFinite(out));
    }
}

TEST(Render, InPlaceBuffersGiveTheSameResult) {
    const AudioBuffer in = TestLine(2, 48000);
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        const AudioBuffer apart = RenderFresh(in, p, BlockSizes::Random(kMaxBlock, 8));
        const AudioBuffer shared = RenderFresh(in, p, BlockSizes::Random(kMaxBlock, 8), {}, true);
        EXPECT_TRUE(SameSamples(shared, apart)) << (p == Precision::Float32 ? "32" : "64");
    }
}

TEST(Render, AutomationTakesTheLastPointOfEachQueue) {
    // 0.5 peak sine; at frame 4800 a block carries Output +12 then -12 dB:
    // the later point wins and the level falls by 12 dB after the 20 ms ramp.
    const AudioBuffer in = Sine(1, 24000, 48000, 1000, 0.5);
    Host host;
    ASSERT_TRUE(host && host.Start(48000, 480, Precision::Float64, 1));
    std::vector<AutomationPoint> points = {host.Plain(kOutput, 12, 4800), host.Plain(kOutput, -12, 5000)};
    const AudioBuffer out = host.Render(in, 480, Precision::Float64, BlockSizes::Fixed(480), points);
    ASSERT_EQ(out.Frames(), in.Frames());
    const double before = Rms(out, 2400, 4800);
    const double after = Rms(out, 4800 + 960 + 480, 24000);
    EXPECT_NEAR(20 * std::log10(after / before), -12.0, 0.2);
}

}  // namespace
}  // namespace morvelt::hosttest
