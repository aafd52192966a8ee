#include "dsp/air_processor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "filter_measure.h"

namespace {

using morvelt::dsp::AirConfig;
using morvelt::dsp::AirProcessor;
using namespace filtertest;

constexpr int kBlock = 64;

std::unique_ptr<AirProcessor> MakeAir(float fs, std::uint64_t channels = 1) {
    auto air = std::make_unique<AirProcessor>();
    air->SetChannels(channels);
    air->Configure(AirConfig{fs, 0.02f, 0.02f, 1.0f / 6000.0f, 0.03f});
    return air;
}

// Runs blocks of kBlock frames of a mono tone and returns the signal with the
// air component added, as the plug-in adds it.
std::vector<float> RunMono(AirProcessor& air, double amount, float split, float activity,
                           double amplitude, double hz, double fs, std::size_t frames) {
    std::vector<float> out(frames);
    for (std::size_t start = 0; start < frames; start += kBlock) {
        air.BeginBlock(amount, split, kBlock);
        for (std::size_t n = start; n < start + kBlock && n < frames; ++n) {
            const float x = Sine(amplitude, hz, fs, n);
            float a = 0.0f;
            air.ProcessFrame(&x, &a, activity);
            out[n] = x + a;
        }
    }
    return out;
}

// Level change of a tone through the processor, in dB, measured over the last
// half second of two seconds.
double LiftDb(double amount, float split, float activity, double amplitude, double hz) {
    const double fs = 48000.0;
    auto air = MakeAir(48000.0f);
    const std::vector<float> out = RunMono(*air, amount, split, activity, amplitude, hz, fs, 96000);
    return Db(Amplitude(out, hz, fs, 72000, 24000) / amplitude);
}

TEST(AirProcessor, ResetLeavesItIdleAtUnityGains) {
    auto air = MakeAir(48000.0f);
    EXPECT_TRUE(air->IsIdle());
    for (int b = 0; b < AirProcessor::kBands; ++b) {
        EXPECT_EQ(air->bandGains[b], 1.0);
        EXPECT_EQ(air->bandEnvelopes[b], 1e-6);
    }
    EXPECT_EQ(air->updateWindow, 8);
    EXPECT_EQ(air->splitCurrent, 9000.0f);
}

class AirRates : public ::testing::TestWithParam<float> {};

// The output level ramps linearly from 0 to 1 in 0.02 s when the amount turns
// positive, and back the same way when it returns to 0. A block that would
// overshoot spreads the rest of the way over its frames, so the ramp ends with
// the block that holds its last 0.02 s frame.
TEST_P(AirRates, EnableRampsInTwentyMilliseconds) {
    const float fs = GetParam();
    auto air = MakeAir(fs);
    const double ramp = fs * 0.02f;
    const double blocks = std::ceil(ramp / kBlock - 1e-6);
    const float x = 0.0f;
    float a = 0.0f;
    for (double target : {0.5, 0.0}) {
        const double from = air->enable;
        int frames = 0;
        for (int block = 0; std::fabs(air->enable - from) < 1.0 - 1e-9 && block < 1000; ++block) {
            air->BeginBlock(target, 9000.0f, kBlock);
            for (int n = 0; n < kBlock; ++n, ++frames) {
                ASSERT_LE(std::fabs(air->enable - from), frames / ramp + 1e-6);
                if (frames + kBlock <= ramp) {
                    EXPECT_NEAR(std::fabs(air->enable - from), frames / ramp, 1e-6);
                }
                air->ProcessFrame(&x, &a, 1.0f);
            }
        }
        EXPECT_EQ(frames, blocks * kBlock) << target;
    }
    // Rounding can leave a residue of about 1e-17, which the next blocks take
    // to exactly 0: only then is the stage idle.
    for (int block = 0; block < 4 && !air->IsIdle(); ++block) {
        air->BeginBlock(0.0, 9000.0f, kBlock);
        for (int n = 0; n < kBlock; ++n) air->ProcessFrame(&x, &a, 1.0f);
    }
    EXPECT_TRUE(air->IsIdle());
}

TEST_P(AirRates, UpdateWindowIsOneSixThousandthOfASecond) {
    const float fs = GetParam();
    auto air = MakeAir(fs);
    EXPECT_EQ(air->updateWindow, std::max(1L, std::lround(static_cast<double>(1.0f / 6000.0f) * fs)));
}

INSTANTIATE_TEST_SUITE_P(Rates, AirRates, ::testing::Values(8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f));

// Band gains from the level-to-gain curve: set each band's envelope, let one
// update window pass on silence and read the gains. The steps are linear, so
// the halfway frame sits halfway in linear gain.
TEST(AirProcessor, BandGainsFollowTheCurve) {
    struct Case {
        double levelDb;
        double boostDb[4];  // curve value per band; the gain is (curve - 3.4) dB
    };
    const Case cases[] = {
        {-90.0, {11.8, 10.4, 10.8, 17.7}},
        {-70.0, {11.8, 10.4, 10.8, 17.7}},
        {-55.0, {11.75, 10.35, 10.75, 17.7}},
        {-40.0, {10.9, 9.3, 9.3, 17.6}},
        {-35.0, {9.5, 7.45, 6.75, 16.3}},
        {-10.0, {4.3, 0.4, -3.0, 5.6}},
        {-6.5, {2.0, -2.65, -4.95, 2.55}},
        {-3.0, {-0.3, -5.7, -6.9, -0.5}},
        {0.0, {-0.3, -5.7, -6.9, -0.5}},
    };
    for (const Case& c : cases) {
        for (float activity : {1.0f, 0.5f, 0.0f, NAN}) {
            auto air = MakeAir(48000.0f);
            air->BeginBlock(1.0, 9000.0f, kBlock);
            air->amount = 1.0;
            air->amountStep = 0.0;
            // Silence lowers the envelope by one release step before the update.
            for (int b = 0; b < 4; ++b)
                air->bandEnvelopes[b] = std::pow(10.0, c.levelDb / 20.0) / air->releaseCoefficients[b];
            const float x = 0.0f;
            float a = 0.0f;
            const double scale = std::isfinite(activity) ? activity : 0.0;
            for (int n = 0; n < 8; ++n) {
                air->ProcessFrame(&x, &a, activity);
                if (n == 3) {
                    for (int b = 0; b < 4; ++b) {
                        const double target = std::pow(10.0, (c.boostDb[b] - 3.4) * scale / 20.0);
                        EXPECT_NEAR(air->bandGains[b], 0.5 + 0.5 * target, 1e-4) << c.levelDb << " band " << b;
                    }
                }
            }
            for (int b = 0; b < 4; ++b)
                EXPECT_NEAR(Db(air->bandGains[b]), (c.boostDb[b] - 3.4) * scale, 1e-3)
                    << c.levelDb << " band " << b << " activity " << activity;
        }
    }
}

// Measured on tones: a quiet voice gets its top lifted most (the air band is
// above the split), the low-mid less, a loud low-mid is cut. Without voice
// activity every band gain is 1 and only the crossover tree's own sum is
// heard: all-pass apart from a dip below 1 dB between 3 kHz and the split.
TEST(AirProcessor, LiftsTheQuietTopWhileTheVoiceIsPresent) {
    const double quiet = 0.01;  // -40 dBFS
    const double airLift = LiftDb(1.0, 9000.0f, 1.0f, quiet, 12000.0);
    const double lowMidLift = LiftDb(1.0, 9000.0f, 1.0f, quiet, 1000.0);
    EXPECT_GT(airLift, 12.0);
    EXPECT_LT(airLift, 15.0);
    EXPECT_GT(lowMidLift, 4.0);
    EXPECT_LT(lowMidLift, 8.0);
    EXPECT_LT(LiftDb(1.0, 9000.0f, 1.0f, 0.7, 1000.0), -6.0);

    // The split decides which band an 8 kHz tone belongs to.
    EXPECT_GT(LiftDb(1.0, 6500.0f, 1.0f, quiet, 8000.0), 12.0);
    EXPECT_LT(LiftDb(1.0, 14000.0f, 1.0f, quiet, 8000.0), 8.0);

    for (double hz : {200.0, 1000.0, 5000.0, 12000.0}) {
        EXPECT_NEAR(LiftDb(1.0, 9000.0f, 0.0f, quiet, hz), 0.0, 1.0) << hz;
        EXPECT_NEAR(LiftDb(0.0, 9000.0f, 1.0f, quiet, hz), 0.0, 1e-5) << hz;
    }
    // Half the activity, about half the lift in dB.
    EXPECT_NEAR(LiftDb(1.0, 9000.0f, 0.5f, quiet, 12000.0), airLift / 2.0, 1.0);
}

// The bands' envelopes are shared by the channels: a loud channel 1 takes the
// lift away from a quiet channel 0, so the stereo image does not shift.
TEST(AirProcessor, EnvelopesAreLinkedAcrossChannels) {
    const double fs = 48000.0;
    double lift[2];
    for (int loud = 0; loud < 2; ++loud) {
        auto air = MakeAir(48000.0f, 2);
        std::vector<float> out(96000);
        for (std::size_t start = 0; start < out.size(); start += kBlock) {
            air->BeginBlock(1.0, 9000.0f, kBlock);
            for (std::size_t n = start; n < start + kBlock; ++n) {
                const float x[2] = {Sine(0.01, 12000.0, fs, n), loud ? Sine(0.7, 12000.0, fs, n) : 0.0f};
                float a[2];
                air->ProcessFrame(x, a, 1.0f);
                out[n] = x[0] + a[0];
            }
        }
        lift[loud] = Db(Amplitude(out, 12000.0, fs, 72000, 24000) / 0.01);
    }
    EXPECT_GT(lift[0], 12.0);
    EXPECT_LT(lift[1], 0.0);
}

TEST(AirProcessor, SplitGlidesGeometricallyAndSnaps) {
    auto air = MakeAir(48000.0f);
    air->BeginBlock(0.0, 14000.0f, kBlock);  // idle: the glide runs all the same
    EXPECT_NEAR(air->splitCurrent, 9000.0 * std::pow(14000.0 / 9000.0, 64.0 / 1440.0), 0.01);
    float last = air->splitCurrent;
    int blocks = 1;
    while (air->splitCurrent != 14000.0f && blocks < 10000) {
        air->BeginBlock(0.0, 14000.0f, kBlock);
        ASSERT_GT(air->splitCurrent, last);
        last = air->splitCurrent;
        ++blocks;
    }
    EXPECT_EQ(air->splitCurrent, 14000.0f);
    // Snapping happens within a ratio of 1e-4, after about ln(5000 / 1.4) / (64/1440) blocks.
    EXPECT_GT(blocks, 150);
    EXPECT_LT(blocks, 250);
    air->BeginBlock(0.0, NAN, kBlock);
    EXPECT_EQ(air->splitTarget, 14000.0f);

    // The design is limited to 0.45 of the rate: 9922.5 Hz at 22050 Hz.
    auto low = MakeAir(22050.0f);
    low->SetSplitFrequency(14000.0f);
    AirProcessor::Section lp = low->sections[4], hp = low->sections[5];
    low->SetSplitFrequency(9922.5f);
    EXPECT_EQ(std::memcmp(&lp, &low->sections[4], sizeof lp), 0);
    EXPECT_EQ(std::memcmp(&hp, &low->sections[5], sizeof hp), 0);
}

// Non-finite input counts as silence; an overflow inside the filters gives a 0
// output and a fresh start instead of a processor stuck at NaN.
TEST(AirProcessor, HostileInputAndRecovery) {
    auto air = MakeAir(48000.0f, 2);
    auto twin = MakeAir(48000.0f, 2);
    const float silence[2] = {0.0f, 0.0f};
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        air->BeginBlock(1.0, 9000.0f, 1);
        twin->BeginBlock(1.0, 9000.0f, 1);
        const float x[2] = {bad, -bad};
        float a[2], b[2];
        air->ProcessFrame(x, a, 1.0f);
        twin->ProcessFrame(silence, b, 1.0f);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    }

    auto fresh = MakeAir(48000.0f, 2);
    float a[2] = {0.0f, 0.0f}, ref[2] = {0.0f, 0.0f};
    for (std::size_t n = 0; n < 96000; ++n) {
        if (n % kBlock == 0) {
            air->BeginBlock(1.0, 9000.0f, kBlock);
            fresh->BeginBlock(1.0, 9000.0f, kBlock);
        }
        const bool burst = n >= 2000 && n < 2016;
        const float x[2] = {burst ? FLT_MAX : Sine(0.2, 3000.0, 48000.0, n),
                            burst ? -FLT_MAX : Sine(0.1, 700.0, 48000.0, n)};
        air->ProcessFrame(x, a, 1.0f);
        if (!burst) fresh->ProcessFrame(x, ref, 1.0f);
        ASSERT_TRUE(std::isfinite(a[0]) && std::isfinite(a[1])) << n;
        for (double g : air->bandGains) ASSERT_TRUE(std::isfinite(g));
    }
    EXPECT_NEAR(a[0], ref[0], 1e-3);
    EXPECT_NEAR(a[1], ref[1], 1e-3);
}

// The mono path runs channel 0 only and relies on two identically fed
// channels behaving exactly like one.
TEST(AirProcessor, ChannelBookkeepingAndBitwiseMatch) {
    auto stereo = MakeAir(48000.0f, 2);
    auto mono = MakeAir(48000.0f, 1);
    for (std::size_t n = 0; n < 20000; ++n) {
        if (n % kBlock == 0) {
            stereo->BeginBlock(0.8, 11000.0f, kBlock);
            mono->BeginBlock(0.8, 11000.0f, kBlock);
        }
        const float v = Sine(0.05, 440.0, 48000.0, n) + Sine(0.01, 10000.0, 48000.0, n);
        const float x[2] = {v, v};
        float a[2], m = 0.0f;
        stereo->ProcessFrame(x, a, 0.9f);
        mono->ProcessFrame(x, &m, 0.9f);
        ASSERT_EQ(std::memcmp(&a[0], &a[1], sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&a[0], &m, sizeof(float)), 0) << n;
    }
    EXPECT_TRUE(stereo->ChannelStatesMatch());

    const float x[2] = {0.3f, -0.3f};
    float a[2];
    stereo->ProcessFrame(x, a, 0.9f);
    EXPECT_FALSE(stereo->ChannelStatesMatch());
    stereo->SetActiveChannels(1);
    stereo->ProcessFrame(x, a, 0.9f);
    stereo->SetActiveChannels(2);  // channel 1 starts from channel 0's states
    EXPECT_TRUE(stereo->ChannelStatesMatch());
    stereo->SetActiveChannels(0);
    EXPECT_EQ(stereo->activeChannels, 1u);

    const struct {
        std::uint64_t in, count;
    } cases[] = {{0, 1}, {3, 2}, {99, 2}, {1, 1}};
    for (const auto& c : cases) {
        stereo->SetChannels(c.in);
        EXPECT_EQ(stereo->channelCount, c.count) << c.in;
        EXPECT_EQ(stereo->activeChannels, c.count) << c.in;
    }
}

TEST(AirProcessor, HostileConfigurationStaysUsable) {
    for (float bad : {NAN, INFINITY, 0.0f}) {
        AirProcessor air;
        air.SetChannels(1);
        air.Configure(AirConfig{bad, bad, bad, bad, bad});
        EXPECT_EQ(air.sampleRate, 1.0);
        EXPECT_GE(air.updateWindow, 1);
        if (!std::isinf(bad)) {
            EXPECT_EQ(air.updateWindow, 1);
        }
        air.BeginBlock(1.0, 9000.0f, 16);
        for (int n = 0; n < 16; ++n) {
            const float x = 0.25f * static_cast<float>(n % 3) - 0.25f;
            float a = 0.0f;
            air.ProcessFrame(&x, &a, 1.0f);
            ASSERT_TRUE(std::isfinite(a));
        }
    }
}

}  // namespace
