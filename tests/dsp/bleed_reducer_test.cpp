#include "band_gain_fixtures.h"
#include "support/realtime_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

namespace {

using namespace bandgain_fixtures;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::size_t kTaps = BleedReducer::kFirTaps;

// Interleaved frames of noise, `channels` samples each.
std::vector<float> Noise(std::size_t frames, std::size_t channels, std::uint32_t seed,
                         float amplitude = 0.5f) {
    // The fixed seed makes the noise the same on each run, so a failing sample index can be
    // reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> x(frames * channels);
    for (float& v : x) v = u(rng);
    return x;
}

// Feeds whole frames in order and leaves the reducer's state as it ends up, so a second call
// continues the same stream. The channel count is the stride between frames and must match the
// reducer's. An incomplete last frame is not processed, and its outputs stay 0.
std::vector<float> Process(BleedReducer& r, const std::vector<float>& in, std::size_t channels) {
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i + channels <= in.size(); i += channels)
        r.ProcessFrame(&in[i], &out[i]);
    return out;
}

// The reducer keeps the pointer w itself, as the reset test confirms, so the weights must outlive
// it; null means no model. The amount stays at its default, which the cross-fade test relies on
// being full.
std::unique_ptr<BleedReducer> MakeReducer(const Weights* w, std::size_t channels = 1,
                                          std::size_t summed = 1) {
    auto r = std::make_unique<BleedReducer>();
    r->InstallWeights(w);
    r->SetChannelCounts(channels, summed);
    return r;
}

// Compares exactly, because tests that use it also demand output equal to the input bit for bit or
// a state untouched by rounding. A NaN tap compares unequal to everything and so gives false.
bool IsImpulse(const float* fir) {
    if (fir[0] != 1.0f) return false;
    for (std::size_t k = 1; k < kTaps; ++k)
        if (fir[k] != 0.0f) return false;
    return true;
}

// Builds one seeded model for the whole suite. Reducers merely point to it, so it is const and is
// freed after the last test has dropped its reducers.
class BleedReducerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { model_ = RandomWeights(21).release(); }
    static void TearDownTestSuite() { delete model_; }
    static const Weights* model_;
};
const Weights* BleedReducerTest::model_ = nullptr;

TEST_F(BleedReducerTest, FirstFramesAfterResetAreTheInputExactly) {
    for (const Weights* w : {static_cast<const Weights*>(nullptr), model_}) {
        for (std::size_t ch : {1u, 2u}) {
            auto r = MakeReducer(w, ch, ch);
            // Once fresh, once after a reset from a used state.
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1) {
                    // 5000 frames run 1 + (5000 - 1025) / 128 = 32 hops, so with a model the
                    // filters, histories and network state have all moved before the reset has to
                    // clear them.
                    Process(*r, Noise(5000, ch, 30), ch);
                    r->Reset();
                }
                // 1024 frames stop one short of the first hop. Even with a model no filter has
                // been designed yet, so the comparison can be exact.
                const auto in = Noise(1024, ch, 31 + pass);
                const auto out = Process(*r, in, ch);
                for (std::size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ(out[i], in[i]) << "model " << (w != nullptr) << " ch " << ch << " i " << i;
                EXPECT_EQ(r->HopCount(), 0u);
            }
        }
    }
}

TEST_F(BleedReducerTest, WithoutModelTheOutputIsAlwaysTheInput) {
    auto r = MakeReducer(nullptr, 2, 2);
    const auto in = Noise(20000, 2, 32);
    const auto out = Process(*r, in, 2);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << i;
    // Hops still run (at frames 1025, 1153, ...) and are counted.
    EXPECT_EQ(r->HopCount(), 1u + (20000u - 1025u) / 128u);
    // A hop without a model must leave exact impulses behind. A filter that was merely close to
    // the impulse would break the sample-for-sample equality above.
    EXPECT_TRUE(IsImpulse(r->currentFir));
    EXPECT_TRUE(IsImpulse(r->previousFir));
}

TEST_F(BleedReducerTest, HopsRunOnFrame1025AndEvery128Frames) {
    auto w = bg::MakeZeroWeights();
    auto r = MakeReducer(w.get());
    // Pairs of a frame count and the hops expected by then, each side of a boundary. Hop 16 falls
    // on frame 1025 + 15 * 128 = 2945, so 2944 still shows 15. The counts must ascend, since frame
    // runs on from one mark to the next.
    const std::pair<std::size_t, std::uint64_t> marks[] = {
        {1024, 0}, {1025, 1}, {1152, 1}, {1153, 2}, {2944, 15}, {2945, 16}, {3072, 16}, {3073, 17}};
    std::size_t frame = 0;
    const float x = 0.25f;
    float y;
    for (const auto& [at, hops] : marks) {
        while (frame < at) {
            r->ProcessFrame(&x, &y);
            ++frame;
        }
        EXPECT_EQ(r->HopCount(), hops) << "after frame " << at;
    }
}

// All-zero coefficients ask for -20 dB in every bin: the designed filter is
// 0.1 times the unit impulse; half the amount gives -10 dB.
TEST_F(BleedReducerTest, ZeroWeightsGiveAFlatCut) {
    // With the floor at -40 dB the zero model's -20 dB is half the floor, clear of the clamp. As
    // linear gains, 10^(-20/20) = 0.1, and the -10 dB of half the amount is 10^(-10/20) = 0.3162.
    auto w = bg::MakeZeroWeights(-40.0f);
    for (const auto& [amountValue, gain] : {std::pair{1.0f, 0.1f}, std::pair{0.5f, 0.31622777f}}) {
        auto r = MakeReducer(w.get());
        r->SetAmount(amountValue);
        const auto in = Noise(1500, 1, 33);
        const auto out = Process(*r, in, 1);
        EXPECT_NEAR(r->currentFir[0], gain, 1e-5f);
        for (std::size_t k = 1; k < kTaps; ++k) ASSERT_NEAR(r->currentFir[k], 0.0f, 1e-6f) << k;
        // The first filter after a reset plays at once, with no fade from the impulse.
        for (std::size_t i = 1024; i < in.size(); ++i)
            ASSERT_NEAR(out[i], gain * in[i], 1e-5f) << i;
    }
}

TEST_F(BleedReducerTest, AmountZeroIsTransparentWithinRounding) {
    auto r = MakeReducer(model_, 2, 2);
    r->SetAmount(0.0f);
    const auto in = Noise(12000, 2, 34);
    const auto out = Process(*r, in, 2);
    // 12000 frames give 86 hops, so the transparency comes from filters that were really designed,
    // not from the untouched start. Those filters pass through the design's arithmetic, hence a
    // tolerance here instead of equality.
    EXPECT_GT(r->HopCount(), 80u);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 2e-6f) << i;
}

// A hop starts a linear cross-fade from the old filter's output to the new
// one's that takes exactly 128 frames. With a constant input the two outputs
// are constants, so the fade is a straight line between them.
TEST_F(BleedReducerTest, CrossfadeIsLinearOverExactly128Frames) {
    auto w = bg::MakeZeroWeights(-40.0f);
    auto r = MakeReducer(w.get());
    // With an input of constant 1 and more than 512 frames of history, a filter's output is simply
    // the sum of its taps.
    const float one = 1.0f;
    float y = 0.0f;
    for (int f = 0; f < 1025; ++f) r->ProcessFrame(&one, &y);  // hop 1: -20 dB at once
    EXPECT_NEAR(y, 0.1f, 1e-5f);
    r->SetAmount(0.5f);  // takes effect at hop 2, frame 1153
    // Runs frames 1026 to 1152. Together with frame 1025 they make up the 128 frames of hop 1's
    // fade, and they stop just before hop 2, so the new amount has not yet reached any filter.
    for (int f = 1025; f < 1152; ++f) {
        r->ProcessFrame(&one, &y);
        ASSERT_LE(r->crossfadePos, 128u);
    }
    EXPECT_EQ(r->crossfadePos, 128u);  // hop 1's (flat) fade has just ended
    // Must be summed now: the next frame runs hop 2, after which currentFir holds the new filter.
    float oldY = 0.0f, newY = 0.0f;
    for (std::size_t k = 0; k < kTaps; ++k) oldY += r->currentFir[k];
    std::vector<float> fade(128);
    for (int i = 0; i < 128; ++i) {
        r->ProcessFrame(&one, &fade[i]);
        ASSERT_LE(r->crossfadePos, 128u);
        // Hop 2 runs inside this first call, so the new filter can be read only after it.
        if (i == 0) {
            EXPECT_EQ(r->HopCount(), 2u);
            for (std::size_t k = 0; k < kTaps; ++k) newY += r->currentFir[k];
        }
    }
    EXPECT_NEAR(oldY, 0.1f, 1e-5f);
    EXPECT_NEAR(newY, 0.31622777f, 1e-5f);
    // The new filter's share on frame i is (i + 1) / 128, so the fade starts one step in, not at
    // the old value. From 0.1 to 0.3162, frame 0 gives about 0.1017, frame 63 about 0.2081 and
    // frame 127 the full 0.3162.
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(fade[i], oldY + (newY - oldY) * float(i + 1) / 128.0f, 1e-6f) << i;
    EXPECT_EQ(r->crossfadePos, 128u);
    EXPECT_NEAR(fade[127], newY, 1e-6f);  // the 128th frame carries all of the new filter
}

// A non-finite sample enters the histories as 0. Where it is analysed (a
// summed channel) the network also waits while the frame holds it, so only
// an unsummed channel's bad samples give the very output of zeros.
TEST_F(BleedReducerTest, NonFiniteInputCountsAsZeroAndStaysInItsChannel) {
    auto in = Noise(6000, 2, 35);
    auto zeroed = in;
    const float bad[] = {kNaN, kInf, -kInf};
    for (std::size_t f = 900; f < 6000; f += 97) {
        in[2 * f + 1] = bad[f % 3];
        zeroed[2 * f + 1] = 0.0f;
    }
    for (std::size_t summed : {1, 2}) {
        SCOPED_TRACE(summed);
        auto a = MakeReducer(model_, 2, summed);
        auto b = MakeReducer(model_, 2, summed);
        const auto outBad = Process(*a, in, 2);
        const auto outZero = Process(*b, zeroed, 2);
        for (float v : outBad) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(std::memcmp(a->monoHistory, b->monoHistory, sizeof(a->monoHistory)), 0);
        EXPECT_EQ(std::memcmp(a->channelHistory, b->channelHistory, sizeof(a->channelHistory)), 0);
        EXPECT_EQ(a->hopCount, b->hopCount);
        if (summed == 1) EXPECT_EQ(std::memcmp(outBad.data(), outZero.data(), outBad.size() * 4), 0);
    }
}

// While the analysis frame holds a replaced sample the network is not
// stepped and the playing filter stays; the first clean frame steps it again.
// Held for at most kMaxHeldHops hops in a row; then it runs on, and the first
// clean frame resumes from the state of the last clean hop.
TEST_F(BleedReducerTest, FramesHoldingReplacedSamplesLeaveTheNetworkAlone) {
    auto r = MakeReducer(model_);
    const auto noise = Noise(40000, 1, 37);
    std::size_t f = 0;
    float out = 0.0f;
    auto run = [&](std::size_t frames, float bad = 0.0f, std::size_t every = 0) {
        for (std::size_t i = 0; i < frames; ++i, ++f) {
            const float x = every != 0 && i % every == 0 ? bad : noise[f];
            r->ProcessFrame(&x, &out);
        }
    };
    auto sameState = [&](const float* h1, const float* h2) {
        return std::memcmp(h1, r->hidden1, sizeof(r->hidden1)) == 0 &&
               std::memcmp(h2, r->hidden2, sizeof(r->hidden2)) == 0;
    };
    run(5000);
    float h1[BleedReducer::kHidden], h2[BleedReducer::kHidden], fir[kTaps];
    std::memcpy(h1, r->hidden1, sizeof h1);
    std::memcpy(h2, r->hidden2, sizeof h2);
    std::memcpy(fir, r->currentFir, sizeof fir);
    const std::uint64_t hops = r->hopCount;

    // One NaN: the hops over the next 1024 frames wait; the filter stays.
    run(1, kNaN, 1);
    run(1000);
    EXPECT_TRUE(sameState(h1, h2));
    EXPECT_EQ(std::memcmp(fir, r->currentFir, sizeof fir), 0);
    EXPECT_GT(r->hopCount, hops + 6);  // hops still count
    run(300);
    EXPECT_FALSE(sameState(h1, h2));
    EXPECT_EQ(r->heldHops, 0u);

    // A NaN every 500 frames for long: after kMaxHeldHops the network runs
    // on, and the first clean frame after it resumes from the last clean state.
    std::memcpy(h1, r->hidden1, sizeof h1);
    std::memcpy(h2, r->hidden2, sizeof h2);
    run((BleedReducer::kMaxHeldHops + 20) * BleedReducer::kHopSize, kNaN, 500);
    EXPECT_TRUE(r->stateDisturbed);
    EXPECT_FALSE(sameState(h1, h2));
    for (int i = 0; r->stateDisturbed && i < 2000; ++i) run(1);
    // The hop that found the frame clean restored the state and stepped once.
    auto once = MakeReducer(model_);
    std::memcpy(once->hidden1, h1, sizeof h1);
    std::memcpy(once->hidden2, h2, sizeof h2);
    float gains[BleedReducer::kBins];
    ASSERT_TRUE(once->InferBandGains(r->features, gains));
    EXPECT_TRUE(sameState(once->hidden1, once->hidden2));
    EXPECT_FALSE(r->stateDisturbed);
}

TEST_F(BleedReducerTest, SummingOnlyChannelZeroFiltersBothWithItsFilter) {
    const auto stereo = Noise(5000, 2, 36);
    std::vector<float> left(5000);
    for (std::size_t f = 0; f < left.size(); ++f) left[f] = stereo[2 * f];
    // Both reducers process channel 0 alone in the analysis. If channel 1 leaked into it, the
    // filters and then the outputs would differ from the mono run.
    auto both = MakeReducer(model_, 2, 1);
    auto mono = MakeReducer(model_, 1, 1);
    const auto outBoth = Process(*both, stereo, 2);
    const auto outMono = Process(*mono, left, 1);
    for (std::size_t f = 0; f < left.size(); ++f) ASSERT_EQ(outBoth[2 * f], outMono[f]) << f;
    EXPECT_EQ(std::memcmp(both->currentFir, mono->currentFir, sizeof(mono->currentFir)), 0);
    EXPECT_EQ(std::memcmp(both->previousFir, mono->previousFir, sizeof(mono->previousFir)), 0);
}

TEST(BleedReducerChannels, CountsAreClamped) {
    struct Case {
        std::size_t processed, summed;
        std::uint64_t channels, sums;
        float scale;
    };
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    // The processed count is held to 1..2 and the summed count to 1..processed, with a scale of 1
    // / summed. So {1, 2} becomes 1 and 1 with scale 1, and {3, 5} becomes 2 and 2 with scale 0.5.
    // Zero and the largest size_t cover both ends.
    const Case cases[] = {{0, 0, 1, 1, 1.0f}, {1, 1, 1, 1, 1.0f}, {1, 2, 1, 1, 1.0f},
                          {2, 0, 2, 1, 1.0f}, {2, 1, 2, 1, 1.0f}, {2, 2, 2, 2, 0.5f},
                          {3, 5, 2, 2, 0.5f}, {huge, huge, 2, 2, 0.5f}};
    BleedReducer r;
    for (const auto& c : cases) {
        r.SetChannelCounts(c.processed, c.summed);
        EXPECT_EQ(r.channelCount, c.channels) << c.processed << "," << c.summed;
        EXPECT_EQ(r.summedChannels, c.sums) << c.processed << "," << c.summed;
        EXPECT_EQ(r.monoScale, c.scale) << c.processed << "," << c.summed;
    }
}

// Stereo, then mono for a while (channel 1's history goes stale), then stereo
// again with both inputs equal: channel 1 must take over channel 0's history
// and so match it from the first frame, with no click from old samples.
TEST_F(BleedReducerTest, ChannelThatStartsFilteringTakesOverChannelZerosHistory) {
    auto r = MakeReducer(model_, 2, 2);
    Process(*r, Noise(3000, 2, 37), 2);
    r->SetChannelCounts(1, 1);
    Process(*r, Noise(700, 1, 38), 1);
    // The rising count is what triggers the copy of channel 0's history, so it has to come before
    // the first dual frame. Without the copy, the filter would still reach channel 1 samples from
    // 700 frames ago.
    r->SetChannelCounts(2, 1);
    const auto mono = Noise(600, 1, 39);
    std::vector<float> dual(2 * mono.size());
    for (std::size_t f = 0; f < mono.size(); ++f) dual[2 * f] = dual[2 * f + 1] = mono[f];
    const auto out = Process(*r, dual, 2);
    for (std::size_t f = 0; f < mono.size(); ++f) ASSERT_EQ(out[2 * f + 1], out[2 * f]) << f;
}

TEST_F(BleedReducerTest, ResetKeepsItsSettingsAndRestartsDeterministically) {
    auto used = MakeReducer(model_, 2, 1);
    used->SetAmount(0.7f);
    Process(*used, Noise(5000, 2, 40), 2);
    used->Reset();
    // A reset clears the signal state but not the configuration: model, amount and channel counts
    // stay, so the caller need not set them again. A crossfadePos of 128 means that no fade is
    // running.
    EXPECT_EQ(used->weights, model_);
    EXPECT_EQ(used->amount, 0.7f);
    EXPECT_EQ(used->channelCount, 2u);
    EXPECT_EQ(used->summedChannels, 1u);
    EXPECT_EQ(used->hopCount, 0u);
    EXPECT_EQ(used->crossfadePos, 128u);
    EXPECT_FALSE(used->firReady);
    EXPECT_TRUE(IsImpulse(used->currentFir) && IsImpulse(used->previousFir));

    auto fresh = MakeReducer(model_, 2, 1);
    fresh->SetAmount(0.7f);
    const auto in = Noise(4000, 2, 41);
    // Equality with a fresh reducer also covers what is not checked field by field above, since
    // leftover history or network state would change the output once hops run.
    const auto a = Process(*used, in, 2);
    const auto b = Process(*fresh, in, 2);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
}

TEST(BleedReducerSafety, NonFiniteFilterOutputFallsBackToTheInput) {
    // So few frames run that no hop, the first being on frame 1025, replaces the filters written
    // here.
    BleedReducer r;
    // Filters that overflow on an ordinary input (the state is plain data).
    std::fill(std::begin(r.currentFir), std::end(r.currentFir), 1e30f);
    std::fill(std::begin(r.previousFir), std::end(r.previousFir), -1e30f);
    // 1e10 * 1e30 is far above the float maximum of about 3.4e38. The last input, 0.5, would be
    // harmless alone (5e29), but the two large samples are still in the history, so its sum is
    // non-finite too.
    for (float x : {1e10f, -3e9f, 0.5f}) {
        float y = 0.0f;
        r.ProcessFrame(&x, &y);
        EXPECT_EQ(y, x);
    }
    r.crossfadePos = 0;  // also while fading
    float x = 2e12f, y = 0.0f;
    r.ProcessFrame(&x, &y);
    EXPECT_EQ(y, x);
}

TEST(BleedReducerSafety, NonFiniteDesignBecomesTheImpulse) {
    auto w = bg::MakeZeroWeights();
    auto r = MakeReducer(w.get());
    r->SetAmount(kNaN);  // the caller never does this; the design must hold anyway
    const auto in = Noise(3000, 1, 42);
    // The NaN amount spoils the cuts at each of the 16 hops. The output must still equal the input
    // exactly, so no NaN may reach a filter that is played.
    const auto out = Process(*r, in, 1);
    EXPECT_GT(r->HopCount(), 10u);
    EXPECT_TRUE(IsImpulse(r->currentFir));
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << i;
}

// Magnitude response of a 512-tap filter at the 513 bins of the 1024 grid.
std::vector<double> ResponseDb(const float* fir) {
    std::vector<double> db(BleedReducer::kBins);
    for (std::size_t k = 0; k < db.size(); ++k) {
        std::complex<double> s = 0.0;
        // Direct Fourier sum. Reducing k * n modulo 1024 leaves the phase unchanged, as it repeats
        // every 1024 steps, and keeps the angle small: k = 512, n = 3 gives 1536 % 1024 = 512, an
        // angle of -pi.
        for (std::size_t n = 0; n < kTaps; ++n)
            s += double(fir[n]) * std::polar(1.0, -2.0 * M_PI * double(k * n % 1024) / 1024.0);
        db[k] = 20.0 * std::log10(std::abs(s));
    }
    return db;
}

TEST(BleedReducerDesign, MinimumPhaseFilterFollowsTheTargetWithItsEnergyUpFront) {
    struct Target {
        const char* name;
        // A plain function pointer, so the target lambdas cannot capture anything.
        double (*db)(double bin);
    };
    const Target targets[] = {
        {"flat", [](double) { return 0.0; }},
        {"flat -20", [](double) { return -20.0; }},
        {"bell -20 at bin 100", [](double k) { return -20.0 * std::exp(-std::pow((k - 100) / 15, 2)); }},
        {"tilt 0 to -30", [](double k) { return -30.0 * k / 512.0; }},
        {"two dips", [](double k) {
             return -12.0 * std::exp(-std::pow((k - 40) / 6, 2)) - 30.0 * std::exp(-std::pow((k - 300) / 25, 2));
         }},
    };
    BleedReducer r;
    for (const auto& t : targets) {
        // The design takes natural logarithms of linear magnitude, not decibels: -20 dB becomes
        // ln(0.1), about -2.303. MinimumPhaseFir then reads logMagnitude and writes currentFir.
        for (std::size_t k = 0; k < BleedReducer::kBins; ++k)
            r.logMagnitude[k] = std::log(std::pow(10.0f, float(t.db(double(k))) / 20.0f));
        r.MinimumPhaseFir();
        const auto db = ResponseDb(r.currentFir);
        double worst = 0.0;
        for (std::size_t k = 0; k < db.size(); ++k) worst = std::max(worst, std::abs(db[k] - t.db(double(k))));
        EXPECT_LT(worst, 0.1) << t.name;
        double total = 0.0, front = 0.0;
        // The magnitude check alone would accept a filter of any phase. A linear-phase one with
        // the same response would centre its energy near tap 256 and add delay; requiring 99% in
        // the first 64 of 512 taps excludes it.
        for (std::size_t n = 0; n < kTaps; ++n) {
            total += double(r.currentFir[n]) * r.currentFir[n];
            if (n < 64) front += double(r.currentFir[n]) * r.currentFir[n];
        }
        EXPECT_GT(front / total, 0.99) << t.name;
    }
    // A flat target gives the unit impulse to rounding.
    std::fill(std::begin(r.logMagnitude), std::end(r.logMagnitude), 0.0f);
    r.MinimumPhaseFir();
    EXPECT_NEAR(r.currentFir[0], 1.0f, 1e-6f);
    for (std::size_t n = 1; n < kTaps; ++n) ASSERT_NEAR(r.currentFir[n], 0.0f, 1e-6f) << n;
}

// Shows that the probe does count, for otherwise the zeros expected in the next test would prove
// nothing.
TEST_F(BleedReducerTest, RealtimeProbeSeesAllocationsAndLocks) {
    rtprobe::RealtimeProbe probe;
    std::vector<int> v(100);
    std::mutex m;
    m.lock();
    m.unlock();
    // Stopped before the expectations, so that nothing the test framework allocates or locks is
    // counted.
    probe.Stop();
    EXPECT_GE(probe.Allocations(), 1u);
    EXPECT_GE(probe.Locks(), 1u);
}

// Everything the audio thread calls: no heap, no lock, over many hops.
TEST_F(BleedReducerTest, AudioThreadCallsNeitherAllocateNorLock) {
    auto r = MakeReducer(model_, 1, 1);
    // All buffers are made before the probe starts. The frames are two samples wide throughout;
    // while the reducer is mono it uses just the first of each pair.
    const auto in = Noise(4000, 2, 43);
    std::vector<float> out(in.size());
    std::vector<float> gains(BleedReducer::kBins);
    const auto f = RandomFeatures(44);
    rtprobe::RealtimeProbe probe;
    for (std::size_t i = 0; i < 2000; ++i) {
        r->SetAmount(0.8f);
        r->ProcessFrame(&in[2 * i], &out[2 * i]);
    }
    r->SetChannelCounts(2, 2);  // a rising count copies a history
    for (std::size_t i = 2000; i < 4000; ++i) r->ProcessFrame(&in[2 * i], &out[2 * i]);
    // Read before Reset, which sets the count back to zero. 4000 frames give 1 + (4000 - 1025) /
    // 128 = 24 hops, so the network and the filter design have run many times under the probe.
    const std::uint64_t hops = r->HopCount();
    r->InferBandGains(f.data(), gains.data());
    r->Reset();
    probe.Stop();
    EXPECT_GE(hops, 23u);
    EXPECT_EQ(probe.Allocations(), 0u);
    EXPECT_EQ(probe.Locks(), 0u);
}

}  // namespace
