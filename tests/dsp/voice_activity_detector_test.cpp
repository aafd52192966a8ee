#include "dsp/voice_activity_detector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "filter_measure.h"

namespace {

using morvelt::dsp::VoiceActivityDetector;
using filtertest::Sine;

// The plug-in's set-up values.
VoiceActivityDetector Configured(float fs) {
    VoiceActivityDetector d;
    d.Configure(fs, 0.0f, 0.005f, 0.12f, 0.002f, 0.5f, 0.25f, 16.0f, 2.0f);
    return d;
}

void Feed(VoiceActivityDetector& d, double amplitude, double hz, double fs, std::size_t count,
          std::size_t& n) {
    for (std::size_t end = n + count; n < end; ++n) d.ProcessSample(Sine(amplitude, hz, fs, n));
}

class VoiceActivityTiming : public ::testing::TestWithParam<float> {};

TEST_P(VoiceActivityTiming, HoldSamplesAndCoefficientsFollowTheRate) {
    const float fs = GetParam();
    const VoiceActivityDetector d = Configured(fs);
    EXPECT_EQ(d.holdSamples, static_cast<std::uint64_t>(fs * 0.25f));
    EXPECT_FLOAT_EQ(d.activityAttackCoefficient, 1.0f - std::exp(-1.0f / (fs * 0.002f)));
    EXPECT_FLOAT_EQ(d.peakDecayCoefficient, std::exp(-1.0f / (fs * 2.0f)));
    EXPECT_EQ(d.floorGain, 1.0f);
    EXPECT_EQ(d.activity, 1.0f);
}

// Closed by the Voice Floor gate, then opened by a tone: the activity rises
// with its 2 ms time constant; when the target drops it holds for 0.25 s and
// then falls with the 0.5 s time constant.
TEST_P(VoiceActivityTiming, AttackHoldAndRelease) {
    const float fs = GetParam();
    VoiceActivityDetector d = Configured(fs);
    std::size_t n = 0;
    d.aboveFloor = false;
    Feed(d, 0.3, 200.0, fs, static_cast<std::size_t>(fs * 4), n);
    EXPECT_LT(d.activity, 0.01f);

    d.Restart();
    d.activity = 0.0f;
    const std::size_t attack = static_cast<std::size_t>(std::lround(fs * 0.002));
    d.aboveFloor = true;
    Feed(d, 0.3, 200.0, fs, attack, n);
    EXPECT_NEAR(d.activity, 1.0 - std::exp(-1.0), 0.01);

    const float held = d.activity;
    d.aboveFloor = false;
    for (std::uint64_t k = 0; k < d.holdSamples; ++k) {
        d.ProcessSample(Sine(0.3, 200.0, fs, n++));
        ASSERT_EQ(d.activity, held) << k;
    }
    d.ProcessSample(Sine(0.3, 200.0, fs, n++));
    EXPECT_FLOAT_EQ(d.activity, held - held * d.activityReleaseCoefficient);
    Feed(d, 0.3, 200.0, fs, static_cast<std::size_t>(fs * 0.5f) - 1, n);
    EXPECT_NEAR(d.activity, held * std::exp(-1.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, VoiceActivityTiming,
                         ::testing::Values(8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f));

// A voice-like burst over silence: the detector opens on it and closes in the
// pause after, once the energy is 16 dB below the burst's peak and the hold
// and release have run.
TEST(VoiceActivityDetector, OpensOnABurstAndClosesInThePause) {
    const float fs = 48000.0f;
    VoiceActivityDetector d = Configured(fs);
    std::size_t n = 0;
    Feed(d, 0.0, 200.0, fs, 24000, n);  // silence: nothing to compare with yet
    d.aboveFloor = false;
    Feed(d, 0.0, 200.0, fs, 96000, n);
    ASSERT_LT(d.activity, 0.05f);

    d.aboveFloor = true;
    float lowest = 1.0f;
    for (std::size_t end = n + 14400; n < end; ++n) {  // 0.3 s syllable, 4 Hz envelope
        const double envelope = 0.5 - 0.4 * std::cos(2.0 * filtertest::kPi * 4.0 * n / fs);
        d.ProcessSample(Sine(0.4 * envelope, 180.0, fs, n) + Sine(0.1 * envelope, 2400.0, fs, n));
        if (n > 96000 + 24000 + 2400) lowest = std::fmin(lowest, d.activity);
    }
    EXPECT_GT(lowest, 0.8f);

    // The pause: the energy falls below the 16 dB range within a fraction of a
    // second, then come 0.25 s of hold and the 0.5 s release (1.4 s from 0.8
    // to 0.05).
    std::size_t closedAfter = 0;
    for (std::size_t k = 0; k < 6 * 48000; ++k) {
        d.ProcessSample(0.0f);
        if (closedAfter == 0 && d.activity < 0.05f) closedAfter = k;
    }
    EXPECT_GT(closedAfter, static_cast<std::size_t>(1.0 * fs));
    EXPECT_LT(closedAfter, static_cast<std::size_t>(2.5 * fs));
    EXPECT_EQ(d.energy, 0.0f);  // flushed instead of sinking into denormals
}

// Eight dB below the peak the target is one half; the peak decays with its
// 2 s time constant while the voice is active and holds while it is not.
TEST(VoiceActivityDetector, TargetAgainstTheDecayingPeak) {
    const float fs = 48000.0f;
    VoiceActivityDetector d;
    // No hold and a fast release so the activity shows the target.
    d.Configure(fs, 0.0f, 0.005f, 0.12f, 0.002f, 0.002f, 0.0f, 16.0f, 1e9f);
    std::size_t n = 0;
    Feed(d, 0.5, 250.0, fs, 48000, n);
    Feed(d, 0.5 * std::pow(10.0, -8.0 / 20.0), 250.0, fs, 96000, n);
    EXPECT_NEAR(d.activity, 0.5f, 0.02f);

    d.Configure(fs, 0.0f, 0.005f, 0.12f, 0.002f, 0.002f, 0.0f, 16.0f, 2.0f);
    Feed(d, 0.5, 250.0, fs, 48000, n);
    Feed(d, 0.2, 250.0, fs, 48000, n);
    ASSERT_GT(d.activity, 0.05f);
    const float before = d.peak;
    Feed(d, 0.2, 250.0, fs, 24000, n);
    EXPECT_NEAR(d.peak / before, std::exp(-0.25), 1e-3);

    d.aboveFloor = false;
    Feed(d, 0.2, 250.0, fs, 4800, n);
    ASSERT_LE(d.activity, 0.05f);
    const float heldPeak = d.peak;
    Feed(d, 0.2, 250.0, fs, 48000, n);
    EXPECT_EQ(d.peak, heldPeak);
}

TEST(VoiceActivityDetector, HostileInputAndSettings) {
    VoiceActivityDetector d = Configured(48000.0f);
    for (float x : {NAN, INFINITY, -INFINITY}) {
        d.ProcessSample(x);
        EXPECT_EQ(d.energy, 0.0f);
    }
    for (float x : {1e30f, -FLT_MAX, 3e9f}) {
        d.ProcessSample(x);
        EXPECT_TRUE(std::isfinite(d.energy));
        EXPECT_LE(d.energy, 1e18f);
        EXPECT_TRUE(std::isfinite(d.activity));
    }

    struct Case {
        float fs, hold;
        std::uint64_t samples;
    };
    const Case cases[] = {
        {48000.0f, -1.0f, 0},        {48000.0f, NAN, 0},           {NAN, 0.25f, 0},
        {0.0f, 5.0f, 5},             {48000.0f, 1e30f, UINT64_MAX}, {48000.0f, INFINITY, UINT64_MAX},
    };
    for (const Case& c : cases) {
        VoiceActivityDetector v;
        v.Configure(c.fs, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c.hold, 16.0f, 0.0f);
        EXPECT_EQ(v.holdSamples, c.samples) << c.fs << " " << c.hold;
        EXPECT_EQ(v.sampleRate, std::isfinite(c.fs) && c.fs >= 1.0f ? c.fs : 1.0f);
        // Zero times give exp(-1), since fs x time is raised to 1.
        EXPECT_FLOAT_EQ(v.energyAttackCoefficient, std::exp(-1.0f));
        EXPECT_FLOAT_EQ(v.activityReleaseCoefficient, 1.0f - std::exp(-1.0f));
    }
    VoiceActivityDetector gated;
    gated.Configure(48000.0f, -6.0f, 0.005f, 0.12f, 0.002f, 0.5f, 0.25f, 16.0f, 2.0f);
    EXPECT_NEAR(gated.floorGain, 0.501187f, 1e-5f);
}

}  // namespace
