#include "dsp/saturator.h"
#include "dsp/soft_clip.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "filter_measure.h"

namespace {

using morvelt::dsp::Saturator;
using morvelt::dsp::SaturatorConfig;
using morvelt::dsp::SoftClip;
using namespace filtertest;

constexpr float kFs = 48000.0f;

Saturator Make(int mode, float amount, float drive, float focus, std::uint64_t channels = 1,
               float fs = kFs) {
    Saturator s;
    s.Configure(SaturatorConfig{fs, 0.02f, 10.0f, mode});
    s.SetChannels(channels);
    s.SetAmount(amount);
    s.SetDrive(drive);
    s.SetFocus(focus);
    s.Reset();  // start with the amount settled
    return s;
}

std::vector<float> RunTone(Saturator& s, double amplitude, double hz, std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = Sine(amplitude, hz, kFs, i);
        s.ProcessFrame(&x, &out[i]);
    }
    return out;
}

TEST(SoftClip, CurveValues) {
    struct Case {
        float u, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f},         {0.1f, 0.10070f},     {1.0f, 0.88252f},      {10.0f, 1.5945f},
        {-10.0f, -1.3916f},   {1e30f, 1.61256f},    {-1e30f, -1.40736f},   {FLT_MAX, 1.61256f},
        {NAN, 0.0f},          {INFINITY, 0.0f},     {-INFINITY, 0.0f},     {1e-30f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(SoftClip(c.u), c.expected, 5e-5) << c.u;
}

TEST(Saturator, MakeupTable) {
    Saturator mode0 = Make(0, 0.0f, 20.0f, 20000.0f);
    EXPECT_NEAR(mode0.makeupTable[0], 1.0010f, 5e-4);
    EXPECT_NEAR(mode0.makeupTable[32], 1.3606f, 5e-4);
    EXPECT_NEAR(mode0.makeupTable[64], 3.5322f, 5e-4);
    for (int i = 1; i < Saturator::kTablePoints; ++i)
        EXPECT_GT(mode0.makeupTable[i], mode0.makeupTable[i - 1]) << i;
    Saturator mode1 = Make(1, 0.0f, 20.0f, 20000.0f);
    for (float entry : mode1.makeupTable) EXPECT_EQ(entry, 1.0f);
}

// Small signals pass the curve almost linearly, so the gain of a quiet tone is
// 1 + amount x (make-up at the table position / effective drive x effective
// drive - 1): it pins the effective drive 1 + (drive - 1) amount^2 and the
// table position amount x drivePosition x 64.
TEST(Saturator, SmallSignalGainFollowsTheMakeupTable) {
    struct Case {
        float amount, drive, gain;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0010f},                      // position 0, effective drive 1
        {0.5f, 80.0f, 1.0f + 0.5f * 0.3606f},       // position 32, effective drive 20.75
        {1.0f, 80.0f, 3.5322f},                     // position 64, effective drive 80
    };
    for (const Case& c : cases) {
        Saturator s = Make(0, c.amount, c.drive, 20000.0f);
        const std::vector<float> out = RunTone(s, 1e-4, 1000.0, 48000);
        EXPECT_NEAR(Amplitude(out, 1000.0, kFs, 24000, 24000) / 1e-4, c.gain, 2e-3)
            << c.amount << " " << c.drive;
    }
}

// In mode 0 the make-up keeps a -22 dBFS sine at about its level for every
// drive and amount, while the harmonics grow with the drive.
TEST(Saturator, ModeZeroKeepsTheLevelAndAddsHarmonicsWithDrive) {
    for (float amount : {0.5f, 1.0f}) {
        double lastRatio = 0.0;
        for (float drive : {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 40.0f, 80.0f}) {
            Saturator s = Make(0, amount, drive, 20000.0f);
            const std::vector<float> out = RunTone(s, 0.0794, 500.0, 48000);
            const double fundamental = Amplitude(out, 500.0, kFs, 24000, 24000);
            EXPECT_NEAR(Db(fundamental / 0.0794), 0.0, 0.1) << amount << " " << drive;
            const double ratio = HarmonicRatio(out, 500.0, kFs, 24000, 24000);
            EXPECT_GT(ratio, lastRatio) << amount << " " << drive;
            lastRatio = ratio;
        }
        EXPECT_GT(lastRatio, 0.02);
    }
}

// Mode 1 has no make-up: loud input is compressed towards the curve's limits,
// so the growth of the harmonics with drive is measured at -34 dBFS.
TEST(Saturator, ModeOneSaturatesOnlyAboveTheFocus) {
    double lastRatio = 0.0;
    for (float drive : {1.0f, 4.0f, 16.0f, 80.0f}) {
        Saturator s = Make(1, 1.0f, drive, 2000.0f);
        const std::vector<float> out = RunTone(s, 0.02, 4000.0, 48000);
        const double ratio = HarmonicRatio(out, 4000.0, kFs, 24000, 24000, 5);
        EXPECT_GT(ratio, lastRatio) << drive;
        lastRatio = ratio;
    }
    EXPECT_GT(lastRatio, 0.05);
    // A tone well below the focus is left nearly clean.
    Saturator s = Make(1, 1.0f, 80.0f, 2000.0f);
    const std::vector<float> low = RunTone(s, 0.02, 200.0, 48000);
    EXPECT_LT(HarmonicRatio(low, 200.0, kFs, 24000, 24000), lastRatio / 10.0);
}

TEST(Saturator, ModeZeroWithAFocusSaturatesOnlyTheLowBand) {
    Saturator lowTone = Make(0, 1.0f, 20.0f, 2000.0f);
    Saturator highTone = Make(0, 1.0f, 20.0f, 2000.0f);
    const double lowRatio = HarmonicRatio(RunTone(lowTone, 0.5, 200.0, 48000), 200.0, kFs, 24000, 24000);
    const double highRatio = HarmonicRatio(RunTone(highTone, 0.5, 6000.0, 48000), 6000.0, kFs, 24000, 24000, 3);
    EXPECT_GT(lowRatio, 0.05);
    EXPECT_LT(highRatio, lowRatio / 10.0);
}

// Idle or with nothing to saturate, the stage hands its input through exactly.
TEST(Saturator, TransparentCases) {
    Saturator idle = Make(0, 0.0f, 80.0f, 2000.0f);
    Saturator topOff = Make(1, 1.0f, 80.0f, 20000.0f);
    const float inputs[] = {0.3f, -1.0f, 1e-30f, 5.0f, -0.0f, 2e30f};
    for (float x : inputs) {
        for (Saturator* s : {&idle, &topOff}) {
            float y = 0.0f;
            s->ProcessFrame(&x, &y);
            EXPECT_EQ(y, x);
        }
    }
    for (float x : {NAN, INFINITY, -INFINITY}) {
        float y = 1.0f;
        idle.ProcessFrame(&x, &y);
        EXPECT_EQ(y, 0.0f);
    }

    // Turned down, the amount glides out and the stage becomes exact again,
    // with its states at rest.
    Saturator s = Make(0, 1.0f, 40.0f, 2000.0f);
    RunTone(s, 0.5, 300.0, 4800);
    s.SetAmount(0.0f);
    RunTone(s, 0.5, 300.0, 48000);
    EXPECT_EQ(s.SmoothedAmount(), 0.0f);
    EXPECT_EQ(s.focusSections[0].s1, 0.0f);
    EXPECT_EQ(s.dcState[0].previousOutput, 0.0f);
    const float x = 0.123f;
    float y = 0.0f;
    s.ProcessFrame(&x, &y);
    EXPECT_EQ(y, x);
}

// Full-scale, huge and non-finite input: the output stays finite, and after an
// overflow of the DC or focus state the stage carries on from rest instead of
// staying non-finite until the next reset.
TEST(Saturator, StaysFiniteAndRecoversFromOverflow) {
    for (int mode : {0, 1}) {
        for (float focus : {2000.0f, 20000.0f}) {
            Saturator s = Make(mode, 1.0f, 80.0f, focus, 2);
            Saturator fresh = Make(mode, 1.0f, 80.0f, focus, 2);
            for (int n = 0; n < 4800; ++n) {
                const float x[2] = {Sine(1.0, 300.0, kFs, n), Sine(-1.0, 300.0, kFs, n)};
                float y[2];
                s.ProcessFrame(x, y);
                ASSERT_LT(std::fabs(y[0]), 4.0f);
                ASSERT_LT(std::fabs(y[1]), 4.0f);
            }
            const float hostile[] = {FLT_MAX, -FLT_MAX, 1e30f, NAN, INFINITY, -FLT_MAX, FLT_MAX, -INFINITY};
            for (float h : hostile) {
                const float x[2] = {h, -h};
                float y[2];
                s.ProcessFrame(x, y);
                EXPECT_TRUE(std::isfinite(y[0]) || !std::isfinite(h)) << mode << " " << h;
                EXPECT_TRUE(std::isfinite(y[1]) || !std::isfinite(h)) << mode << " " << h;
            }
            float y[2] = {0.0f, 0.0f}, ref[2] = {0.0f, 0.0f};
            for (int n = 0; n < 48000; ++n) {
                const float x[2] = {Sine(0.3, 440.0, kFs, n), Sine(0.2, 440.0, kFs, n)};
                s.ProcessFrame(x, y);
                fresh.ProcessFrame(x, ref);
                ASSERT_TRUE(std::isfinite(y[0]) && std::isfinite(y[1])) << mode << " " << n;
            }
            EXPECT_NEAR(y[0], ref[0], 1e-4) << mode;
            EXPECT_NEAR(y[1], ref[1], 1e-4) << mode;
        }
    }
}

// A NaN or infinite sample rate must not reach the table index (an out-of-range
// read) or the coefficients; the settings fall back to usable values.
TEST(Saturator, NonFiniteConfigurationStaysUsable) {
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        Saturator s;
        s.Configure(SaturatorConfig{bad, bad, bad, 0});
        EXPECT_EQ(s.config.sampleRate, 1.0f);
        EXPECT_EQ(s.config.smoothingSeconds, 0.02f);
        EXPECT_EQ(s.config.dcBlockHz, 10.0f);
        EXPECT_TRUE(std::isfinite(s.smoothingCoefficient));
        EXPECT_TRUE(std::isfinite(s.dcCoefficient));
        s.SetAmount(1.0f);
        s.SetDrive(80.0f);
        s.SetFocus(500.0f);
        for (int n = 0; n < 100; ++n) {
            const float x = 0.5f * static_cast<float>(n % 7) - 1.0f;
            float y = 0.0f;
            s.ProcessFrame(&x, &y);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_TRUE(std::isfinite(s.SmoothedAmount()));
        }
    }
}

TEST(Saturator, SettingsAreLimited) {
    Saturator s = Make(0, 0.0f, 20.0f, 20000.0f);
    const struct {
        float in, focus;
    } focusCases[] = {{100.0f, 200.0f}, {30000.0f, 20000.0f}, {NAN, 20000.0f}, {-INFINITY, 20000.0f}, {850.0f, 850.0f}};
    for (const auto& c : focusCases) {
        s.SetFocus(c.in);
        EXPECT_EQ(s.focusHz, c.focus) << c.in;
    }
    const struct {
        float in, drive, position;
    } driveCases[] = {{0.5f, 1.0f, 0.0f},
                      {100.0f, 80.0f, 1.0f},
                      {INFINITY, 20.0f, std::sqrt(19.0f / 79.0f)},
                      {NAN, 20.0f, std::sqrt(19.0f / 79.0f)}};
    for (const auto& c : driveCases) {
        s.SetDrive(c.in);
        EXPECT_EQ(s.drive, c.drive) << c.in;
        EXPECT_FLOAT_EQ(s.drivePosition, c.position) << c.in;
    }
    const struct {
        float in, amount;
    } amountCases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {NAN, 0.0f}, {INFINITY, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : amountCases) {
        s.SetAmount(c.in);
        EXPECT_EQ(s.AmountTarget(), c.amount) << c.in;
    }
    const struct {
        std::uint64_t in, count;
    } channelCases[] = {{0, 1}, {3, 2}, {1000, 2}, {1, 1}, {2, 2}};
    for (const auto& c : channelCases) {
        s.SetChannels(c.in);
        EXPECT_EQ(s.channelCount, c.count) << c.in;
        EXPECT_EQ(s.activeChannels, c.count) << c.in;
    }
}

// The mono path processes channel 0 alone and copies it to channel 1 on the
// way out; the bitwise channel comparison decides when it may start.
TEST(Saturator, ChannelBookkeepingAndBitwiseMatch) {
    Saturator s = Make(0, 0.7f, 30.0f, 1500.0f, 2);
    for (int n = 0; n < 2000; ++n) {
        const float x[2] = {Sine(0.5, 220.0, kFs, n), Sine(0.5, 220.0, kFs, n)};
        float y[2];
        s.ProcessFrame(x, y);
        ASSERT_EQ(y[0], y[1]);
    }
    EXPECT_TRUE(s.ChannelsMatch());

    const float x[2] = {0.1f, 0.2f};
    float y[2];
    s.ProcessFrame(x, y);
    EXPECT_FALSE(s.ChannelsMatch());

    // Mono path: only channel 0 runs; leaving it, channel 1 starts as a copy.
    s.SpreadChannelZero(1);
    EXPECT_EQ(s.activeChannels, 1u);
    for (int n = 0; n < 100; ++n) s.ProcessFrame(x, y);
    EXPECT_FALSE(s.ChannelsMatch());
    s.SpreadChannelZero(2);
    EXPECT_EQ(s.activeChannels, 2u);
    EXPECT_TRUE(s.ChannelsMatch());
    s.SpreadChannelZero(5);
    EXPECT_EQ(s.activeChannels, 2u);

    Saturator mono = Make(0, 0.7f, 30.0f, 1500.0f, 1);
    EXPECT_TRUE(mono.ChannelsMatch());
}

}  // namespace
