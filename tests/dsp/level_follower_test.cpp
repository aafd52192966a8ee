#include "dsp/level_follower.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "filter_measure.h"

namespace {

using morvelt::dsp::LevelFollower;
using morvelt::dsp::LevelFollowerConfig;
using filtertest::Sine;

// The rider's follower as the plug-in sets it up.
LevelFollower Ride(float fs) {
    LevelFollower f;
    f.Configure(LevelFollowerConfig{fs, 0.15f, 0.5f, 0.15f, -96.0f, 0.001f, 0.15f});
    return f;
}

class LevelFollowerRates : public ::testing::TestWithParam<float> {};

// Until it has seen holdSamples updates the follower reports its floor; then
// it reads the mean square and the peak of a steady sine.
TEST_P(LevelFollowerRates, WarmUpThenSteadyReadings) {
    const float fs = GetParam();
    LevelFollower f = Ride(fs);
    EXPECT_EQ(f.holdSamples, static_cast<std::int32_t>(0.15f * fs));
    const double amplitude = 0.25;
    std::size_t n = 0;
    for (; n + 1 < static_cast<std::size_t>(f.holdSamples); ++n) {
        f.Step(Sine(amplitude, 330.0, fs, n), 1.0f);
        ASSERT_FALSE(f.IsReady()) << n;
        ASSERT_EQ(f.LevelDb(), -96.0f);
        ASSERT_EQ(f.PeakDb(), -96.0f);
    }
    f.Step(Sine(amplitude, 330.0, fs, n++), 1.0f);
    EXPECT_TRUE(f.IsReady());
    for (std::size_t end = n + static_cast<std::size_t>(fs * 2); n < end; ++n)
        f.Step(Sine(amplitude, 330.0, fs, n), 1.0f);
    EXPECT_NEAR(f.LevelDb(), 20.0 * std::log10(amplitude / std::sqrt(2.0)), 0.2);
    EXPECT_NEAR(f.PeakDb(), 20.0 * std::log10(amplitude), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Rates, LevelFollowerRates, ::testing::Values(8000.0f, 44100.0f, 48000.0f, 96000.0f));

TEST(LevelFollower, UpdatesOnlyWhileTheActivityExceedsTheThreshold) {
    LevelFollower f = Ride(48000.0f);
    for (int n = 0; n < 1000; ++n) f.Step(0.5f, 0.5f);  // equal is not above
    EXPECT_EQ(f.samplesSeen, 0u);
    EXPECT_EQ(f.meanSquare, 0.0f);
    for (float activity : {NAN, -1.0f, 0.0f}) f.Step(0.5f, activity);
    EXPECT_EQ(f.samplesSeen, 0u);
    f.Step(0.5f, 0.5001f);
    EXPECT_EQ(f.samplesSeen, 1u);
    EXPECT_GT(f.meanSquare, 0.0f);

    // The always-on followers pass 1.0 with a threshold below it.
    LevelFollower always;
    always.Configure(LevelFollowerConfig{48000.0f, 0.05f, -1.0f, 0.02f, -96.0f, 0.001f, 0.15f});
    always.Step(0.5f, 1.0f);
    EXPECT_EQ(always.samplesSeen, 1u);
}

TEST(LevelFollower, BelowTheFloorIsNeverReady) {
    LevelFollower f = Ride(48000.0f);
    for (int n = 0; n < 48000; ++n) f.Step(Sine(1e-6, 200.0, 48000.0, n), 1.0f);
    EXPECT_FALSE(f.IsReady());
    EXPECT_EQ(f.LevelDb(), -96.0f);
}

TEST(LevelFollower, SamplesSeenSaturates) {
    LevelFollower f = Ride(48000.0f);
    f.samplesSeen = LevelFollower::kSamplesSeenLimit - 2;
    for (int n = 0; n < 5; ++n) f.Step(0.1f, 1.0f);
    EXPECT_EQ(f.samplesSeen, 1u << 30);
    f.Clear();
    EXPECT_EQ(f.samplesSeen, 0u);
    EXPECT_EQ(f.meanSquare, 0.0f);
    EXPECT_EQ(f.peak, 0.0f);
    EXPECT_EQ(f.holdSamples, 7200);  // kept by Clear
}

// A finite sample above about 1.8e19 squares to infinity; that must not leave
// the follower NaN (and so "not ready") until the next reset.
TEST(LevelFollower, NeverLatchesNaN) {
    LevelFollower f = Ride(48000.0f);
    for (float x : {1e20f, FLT_MAX, -FLT_MAX, INFINITY, NAN, -INFINITY, 3e19f}) {
        f.Step(x, 1.0f);
        ASSERT_TRUE(std::isfinite(f.meanSquare)) << x;
        ASSERT_TRUE(std::isfinite(f.peak)) << x;
    }
    // The clamped samples still count at 1e9; ten seconds average them away.
    for (int n = 0; n < 10 * 48000; ++n) f.Step(Sine(0.1, 300.0, 48000.0, n), 1.0f);
    EXPECT_TRUE(f.IsReady());
    EXPECT_NEAR(f.LevelDb(), 20.0 * std::log10(0.1 / std::sqrt(2.0)), 0.2);
}

TEST(LevelFollower, HostileConfiguration) {
    struct Case {
        float fs, hold;
        std::int32_t samples;
    };
    const Case cases[] = {
        {48000.0f, -1.0f, 0},       {48000.0f, NAN, 0},         {NAN, 0.5f, 0},
        {0.0f, 3.0f, 3},            {48000.0f, 1e30f, INT32_MAX}, {-INFINITY, 1.0f, 1},
    };
    for (const Case& c : cases) {
        LevelFollower f;
        f.Configure(LevelFollowerConfig{c.fs, 0.0f, 0.5f, c.hold, -96.0f, 0.0f, 0.0f});
        EXPECT_EQ(f.holdSamples, c.samples) << c.fs << " " << c.hold;
        EXPECT_GE(f.config.sampleRate, 1.0f);
        // Zero times give the rate 1 - exp(-1), since fs x time is raised to 1.
        EXPECT_FLOAT_EQ(f.averagingCoefficient, 1.0f - std::exp(-1.0f));
        EXPECT_FLOAT_EQ(f.attackCoefficient, 1.0f - std::exp(-1.0f));
    }
}

}  // namespace
