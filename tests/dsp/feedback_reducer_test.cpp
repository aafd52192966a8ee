#include "dsp/feedback_reducer.h"

#include "feedback_detector_probe.h"
#include "feedback_reducer_probe.h"
#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using morvelt::dsp::FeedbackDetectorProbe;
using morvelt::dsp::FeedbackReducer;
using morvelt::dsp::FeedbackReducerProbe;
using morvelt::dsp::NotchSlot;
using feedback_reducer::ChainConfig;
using feedback_reducer::MakeReducer;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Lets `samples` frames of time pass for the slot logic alone: the counter
// moves on and an update runs every 32 samples, as in ProcessFrame, while
// the detector stays quiet (nothing is re-measured).
void PassTime(FeedbackReducer& r, std::uint64_t samples) {
    for (std::uint64_t i = 0; i < samples / 32; ++i) {
        FeedbackReducerProbe::SetSampleCounter(r, FeedbackReducerProbe::SampleCounter(r) + 32);
        FeedbackReducerProbe::UpdateNotches(r);
    }
}

const NotchSlot& Slot(const FeedbackReducer& r, std::uint64_t i) { return FeedbackReducerProbe::Slot(r, i); }

struct RateCase {
    float rate;
    bool detection;
    float bankRate;
};

TEST(FeedbackReducer, ConfigureDerivesTheDetectorAndBanksAndSwitchesDetectionOffWhenRefused) {
    const RateCase cases[] = {
        {48000, true, 48000}, {44100, true, 44100}, {96000, true, 96000}, {8000, true, 8000},
        {1, true, 1},            // every finite rate from 1 Hz is accepted
        {0, true, 1},            // raised to 1 Hz
        {-5, true, 1},
        {kNaN, false, 1},        // refused by the detector; the banks run at 1 Hz
        {kInf, false, 1},
        {-kInf, false, 1},
        {4000000, false, 4000000},  // range too narrow
        {1e30f, false, 1e30f},      // times saturate, nothing converts out of range
    };
    for (const RateCase& c : cases) {
        auto r = MakeReducer(c.rate);
        EXPECT_EQ(r->DetectionEnabled(), c.detection) << c.rate;
        EXPECT_EQ(r->Bank(0).Config().sampleRate, c.bankRate) << c.rate;
        EXPECT_EQ(r->Bank(1).Config().sampleRate, c.bankRate) << c.rate;
        // The banks pass audio whatever the detector did.
        float in[2] = {0.25f, -0.5f}, out[2] = {0.0f, 0.0f};
        r->ProcessFrame(in, out);
        EXPECT_EQ(out[0], 0.25f) << c.rate;
        if (!std::isfinite(c.rate)) {
            EXPECT_EQ(FeedbackReducerProbe::HoldSamples(*r), 0u);
            EXPECT_EQ(FeedbackReducerProbe::UpdateSeconds(*r), 32.0f);
        }
    }

    auto r = MakeReducer(48000, 17);
    const auto& d = r->Detector().Config();
    EXPECT_EQ(d.analysisPhase, 32u);  // 17 mod 16 = 1 step of 32 samples
    EXPECT_EQ(d.prominenceDb, 45.0f);
    EXPECT_EQ(d.vocalGuard.growingWaitFrames, 8u);
    EXPECT_EQ(d.vocalGuard.growingSecondHarmonicBarDb, -55.0f);
    EXPECT_EQ(d.minHz, 80.0f);
    EXPECT_EQ(d.maxHz, 12000.0f);
    EXPECT_EQ(r->Bank(0).Config().maxDepthDb, 30.0f);
    EXPECT_EQ(r->Bank(0).Config().maxQ, 20.0f);
    EXPECT_EQ(r->Bank(0).Config().bandwidthHz, 30.0f);
    EXPECT_EQ(FeedbackReducerProbe::HoldSamples(*r), 24000u);
    EXPECT_EQ(FeedbackReducerProbe::DeepHoldSamples(*r), 480000u);
    EXPECT_EQ(FeedbackReducerProbe::MaxEngagedSamples(*r), 960000u);
    // The staggered phase: the first analysis is 32 samples late.
    float in[1] = {0.01f}, out[1];
    int firstAnalysis = 0;
    for (int n = 1; n <= 2200 && firstAnalysis == 0; ++n) {
        r->ProcessFrame(in, out);
        if (FeedbackDetectorProbe::FloorPending(r->Detector())) firstAnalysis = n;
    }
    EXPECT_EQ(firstAnalysis, 2048 + 32);

    // Low rates shrink the band to 0.45 of the rate.
    auto low = MakeReducer(8000);
    EXPECT_EQ(low->Detector().Config().maxHz, 3600.0f);
    EXPECT_EQ(low->Detector().Config().minHz, 80.0f);
}

TEST(FeedbackReducer, AmountIsClampedAndNonFiniteMeansZero) {
    auto r = MakeReducer();
    const std::pair<float, float> cases[] = {{0.4f, 0.4f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {kNaN, 0.0f}, {kInf, 0.0f}};
    for (const auto& [in, amount] : cases) {
        r->SetAmount(in);
        EXPECT_EQ(r->Amount(), amount) << in;
    }
}

TEST(FeedbackReducer, EngagingRefreshesNearbyNotchesAndTakesOverTheOldestWhenFull) {
    auto r = MakeReducer();
    FeedbackReducerProbe::SetSampleCounter(*r, 10);
    FeedbackReducerProbe::Engage(*r, 1000.0f, 16.0f);
    EXPECT_TRUE(Slot(*r, 0).active);
    EXPECT_EQ(Slot(*r, 0).firstHitSample, 10u);
    EXPECT_EQ(Slot(*r, 0).deepHitSample, 10u);
    for (std::uint64_t ch = 0; ch < 2; ++ch) {  // both banks, whatever is active
        EXPECT_EQ(r->Bank(ch).Filter(0).requestedFrequencyHz, 1000.0f);
        EXPECT_EQ(r->Bank(ch).Filter(0).requestedDepthDb, 16.0f);
    }
    // The detector skips 0.05 octave around the notch.
    const auto band = FeedbackDetectorProbe::Exclusion(r->Detector(), 0);
    const float k = 2048.0f / 48000.0f, ratio = std::pow(2.0f, 0.05f);
    EXPECT_FLOAT_EQ(band.low, 1000.0f / ratio * k);
    EXPECT_FLOAT_EQ(band.high, 1000.0f * ratio * k);
    EXPECT_GT(FeedbackDetectorProbe::Exclusion(r->Detector(), 1).low, FeedbackDetectorProbe::Exclusion(r->Detector(), 1).high);

    // 1 % away: the same slot; the depth only grows here.
    FeedbackReducerProbe::SetSampleCounter(*r, 20);
    FeedbackReducerProbe::Engage(*r, 1010.0f, 10.0f);
    EXPECT_EQ(Slot(*r, 0).frequencyHz, 1010.0f);
    EXPECT_EQ(Slot(*r, 0).depthDb, 16.0f);
    EXPECT_EQ(Slot(*r, 0).lastHitSample, 20u);
    EXPECT_EQ(Slot(*r, 0).firstHitSample, 10u);
    EXPECT_FALSE(Slot(*r, 1).active);

    FeedbackReducerProbe::SetSampleCounter(*r, 30);
    FeedbackReducerProbe::Engage(*r, 2000.0f, 8.0f);
    FeedbackReducerProbe::SetSampleCounter(*r, 40);
    FeedbackReducerProbe::Engage(*r, 3000.0f, 8.0f);
    FeedbackReducerProbe::SetSampleCounter(*r, 50);
    FeedbackReducerProbe::Engage(*r, 4000.0f, 8.0f);
    FeedbackReducerProbe::SetSampleCounter(*r, 60);
    FeedbackReducerProbe::Engage(*r, 2020.0f, 8.0f);  // refreshes slot 1

    // A fifth howl replaces the slot hit longest ago (slot 0, at 20) and
    // starts there as a new notch: no depth, age or deep hit carries over.
    FeedbackReducerProbe::SetSampleCounter(*r, 70);
    FeedbackReducerProbe::Engage(*r, 6000.0f, 3.0f);
    EXPECT_EQ(Slot(*r, 0).frequencyHz, 6000.0f);
    EXPECT_EQ(Slot(*r, 0).depthDb, 3.0f);
    EXPECT_EQ(Slot(*r, 0).firstHitSample, 70u);
    EXPECT_EQ(Slot(*r, 0).deepHitSample, 0u);
    EXPECT_EQ(r->Bank(0).Filter(0).requestedDepthDb, 3.0f);
    EXPECT_EQ(Slot(*r, 1).frequencyHz, 2020.0f);

    // With equal hit times the highest index goes.
    auto t = MakeReducer();
    FeedbackReducerProbe::SetSampleCounter(*t, 5);
    for (float hz : {1000.0f, 2000.0f, 3000.0f, 4000.0f}) FeedbackReducerProbe::Engage(*t, hz, 6.0f);
    FeedbackReducerProbe::Engage(*t, 7000.0f, 6.0f);
    EXPECT_EQ(Slot(*t, 3).frequencyHz, 7000.0f);
    EXPECT_EQ(Slot(*t, 2).frequencyHz, 3000.0f);

    // Nothing engages without a positive frequency and depth.
    auto n = MakeReducer();
    FeedbackReducerProbe::Engage(*n, 1000.0f, 0.0f);
    FeedbackReducerProbe::Engage(*n, 0.0f, 10.0f);
    FeedbackReducerProbe::Engage(*n, kNaN, 10.0f);
    EXPECT_FALSE(Slot(*n, 0).active);
}

TEST(FeedbackReducer, AmountScalesTargetsAndZeroReleasesEverySlot) {
    auto r = MakeReducer();
    r->SetAmount(0.5f);
    FeedbackReducerProbe::SetSampleCounter(*r, 1);
    FeedbackReducerProbe::Engage(*r, 1000.0f, 16.0f);
    FeedbackReducerProbe::Engage(*r, 3000.0f, 6.0f);
    EXPECT_EQ(r->Bank(1).Filter(0).requestedDepthDb, 8.0f);
    r->SetAmount(0.0f);
    PassTime(*r, 32);
    for (std::uint64_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(Slot(*r, i).active) << i;
        EXPECT_EQ(r->Bank(0).Filter(i).requestedDepthDb, 0.0f) << i;
        EXPECT_GT(FeedbackDetectorProbe::Exclusion(r->Detector(), i).low,
                  FeedbackDetectorProbe::Exclusion(r->Detector(), i).high);
    }
}

TEST(FeedbackReducer, ShallowNotchHoldsThenDecaysAndIsReleasedWithoutADeepFloor) {
    // 3 dB (a prominence of 48.75 dB), never re-measured higher.
    auto r = MakeReducer();
    FeedbackReducerProbe::SetSampleCounter(*r, 1);
    FeedbackReducerProbe::Engage(*r, 2000.0f, r->Detector().DepthForProminence(48.75f, 30.0f));
    ASSERT_FLOAT_EQ(Slot(*r, 0).depthDb, 3.0f);
    float highest = 0.0f;
    std::uint64_t released = 0;
    for (std::uint64_t t = 32; t <= 48000 && released == 0; t += 32) {
        PassTime(*r, 32);
        if (!Slot(*r, 0).active) released = t;
        highest = std::max(highest, Slot(*r, 0).depthDb);
        if (t == 23968) {
            EXPECT_EQ(Slot(*r, 0).depthDb, 3.0f);  // held for 0.5 s
        }
        if (t == 30016) {
            EXPECT_NEAR(Slot(*r, 0).depthDb, 1.5f, 0.01f);  // then 12 dB/s
        }
    }
    EXPECT_EQ(highest, 3.0f);  // it was never raised to the 5 dB floor
    // Released about 0.23 s after the hold, below 0.25 dB.
    EXPECT_GT(released, 34500u);
    EXPECT_LT(released, 35500u);
    EXPECT_EQ(r->Bank(0).Filter(0).requestedDepthDb, 0.0f);
}

TEST(FeedbackReducer, DeepNotchKeepsItsFloorForTenSecondsUnlessItHasBeenEngagedTooLong) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> rehits;  // later deep hits of the same notch
        std::uint64_t floorUntil, releasedBy;
    };
    const Case cases[] = {
        // Hit at 1: held, decays to 5 dB by about 1.42 s, floor until 10 s
        // after the hit, released 0.4 s later.
        {"one deep hit", {}, 480000, 500000},
        // Hit again at 10.2 s (while it decays from its floor) and at 15 s:
        // the floor would last to 25 s, but 20 s after its first hit the
        // notch is stale and its floor lapses.
        {"engaged for too long", {489600, 720000}, 960000, 980000},
    };
    for (const Case& c : cases) {
        auto r = MakeReducer();
        FeedbackReducerProbe::SetSampleCounter(*r, 1);
        FeedbackReducerProbe::Engage(*r, 2000.0f, 16.0f);
        for (std::uint64_t at : c.rehits) {
            PassTime(*r, at - FeedbackReducerProbe::SampleCounter(*r));
            ASSERT_TRUE(Slot(*r, 0).active) << c.what;
            FeedbackReducerProbe::Engage(*r, 2000.0f, 16.0f);
            ASSERT_EQ(Slot(*r, 0).firstHitSample, 1u) << c.what;  // the same notch, refreshed
        }
        PassTime(*r, c.floorUntil - 32 - FeedbackReducerProbe::SampleCounter(*r));
        EXPECT_TRUE(Slot(*r, 0).active) << c.what;
        EXPECT_FLOAT_EQ(Slot(*r, 0).depthDb, 5.0f) << c.what;
        PassTime(*r, c.releasedBy - FeedbackReducerProbe::SampleCounter(*r));
        EXPECT_FALSE(Slot(*r, 0).active) << c.what;
    }
}

TEST(FeedbackReducer, ChannelCountsResetCopyAndCompareTheBanks) {
    auto r = MakeReducer();
    FeedbackReducerProbe::SetSampleCounter(*r, 1);
    FeedbackReducerProbe::Engage(*r, 1500.0f, 12.0f);
    r->SetChannelCount(1);  // unchanged: nothing happens
    EXPECT_TRUE(Slot(*r, 0).active);
    r->SetChannelCount(2);  // a new count resets
    EXPECT_FALSE(Slot(*r, 0).active);
    EXPECT_EQ(r->ActiveChannels(), 2u);

    // Mono path: only bank 0 runs, so the banks drift apart.
    r->SetActiveChannels(1);
    FeedbackReducerProbe::Engage(*r, 1500.0f, 12.0f);
    float in[2] = {0.3f, 0.7f}, out[2] = {0.0f, 99.0f};
    for (int n = 0; n < 2000; ++n) r->ProcessFrame(in, out);
    EXPECT_EQ(out[1], 99.0f);  // only the active outputs are written
    EXPECT_FALSE(r->BanksMatch());
    // Back to two: bank 1 continues from a copy of bank 0.
    r->SetActiveChannels(2);
    EXPECT_TRUE(r->BanksMatch());
    in[1] = in[0];
    for (int n = 0; n < 500; ++n) r->ProcessFrame(in, out);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_TRUE(r->BanksMatch());
    in[1] = -0.2f;
    r->ProcessFrame(in, out);
    EXPECT_FALSE(r->BanksMatch());

    r->SetActiveChannels(7);  // limited to the channel count
    EXPECT_EQ(r->ActiveChannels(), 2u);
    r->SetChannelCount(0);  // clamped to 1
    EXPECT_EQ(r->ChannelCount(), 1u);
    EXPECT_TRUE(r->BanksMatch());  // one channel always matches itself
}

TEST(FeedbackReducer, ReadoutsDescribeChannelZerosNotches) {
    auto r = MakeReducer();
    EXPECT_EQ(r->ActiveNotchCount(), 0u);
    EXPECT_EQ(r->DeepestNotchDepthDb(), 0.0f);
    EXPECT_EQ(r->DeepestNotchFrequency(), 0.0f);
    FeedbackReducerProbe::SetSampleCounter(*r, 1);
    FeedbackReducerProbe::Engage(*r, 1200.0f, 9.0f);
    FeedbackReducerProbe::Engage(*r, 3400.0f, 20.0f);
    float in[1] = {0.0f}, out[1];
    for (int n = 0; n < 9600; ++n) r->ProcessFrame(in, out);
    EXPECT_EQ(r->ActiveNotchCount(), 2u);
    EXPECT_EQ(r->DeepestNotchFrequency(), 3400.0f);
    EXPECT_NEAR(r->DeepestNotchDepthDb(), 20.0f * r->Bank(0).Filter(1).mix, 1e-5f);
    EXPECT_EQ(r->NotchFrequencyHz(0), 1200.0f);
    EXPECT_NEAR(r->NotchDepthDb(0), 9.0f * r->Bank(0).Filter(0).mix, 1e-5f);
    EXPECT_GT(r->Bank(0).Filter(0).mix, 0.99f);
}

// Level in dB of a tone of `hz` in y over the last `seconds` (single-bin DFT).
double ToneLevelDb(const std::vector<float>& y, double hz, double fs, double seconds) {
    const std::size_t n = static_cast<std::size_t>(seconds * fs);
    double re = 0.0, im = 0.0;
    for (std::size_t i = y.size() - n; i < y.size(); ++i) {
        const double a = 2.0 * M_PI * hz * static_cast<double>(i) / fs;
        re += y[i] * std::cos(a);
        im += y[i] * std::sin(a);
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / static_cast<double>(n));
}

TEST(FeedbackReducer, ASustainedHowlIsNotchedAtItsFrequencyAndHeldWhileItLasts) {
    using namespace feedback_signals;
    const double fs = 48000.0, howlHz = 2000.0;
    Signal x = SpeechLike(fs, 3.0, 160.0, 8, 0.05);
    const Signal howl = SteadyTone(fs, 3.0, howlHz, 0.2, 0.0, 0.3);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] += howl[n];

    auto r = MakeReducer();
    std::vector<float> y(x.size());
    std::size_t engagedAt = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        float in[1] = {x[n]}, out[1];
        r->ProcessFrame(in, out);
        y[n] = out[0];
        if (engagedAt == 0 && Slot(*r, 0).active) engagedAt = n;
    }
    ASSERT_GT(engagedAt, 0u);
    // A strong howl needs 8 frames once in the window: well within 0.3 s.
    EXPECT_LT(static_cast<double>(engagedAt) / fs - 0.3, 0.3);
    EXPECT_NEAR(Slot(*r, 0).frequencyHz, howlHz, 12.0);
    EXPECT_FALSE(Slot(*r, 1).active);  // one howl, one notch
    // Re-measured through the notch, it stays at full depth while the howl lasts.
    EXPECT_GT(Slot(*r, 0).depthDb, 25.0f);
    EXPECT_LT(ToneLevelDb(y, howlHz, fs, 1.0), ToneLevelDb(x, howlHz, fs, 1.0) - 20.0);
}

TEST(FeedbackReducer, NonFiniteInputsAreNotFedToTheDetectorAndOutputsStayFinite) {
    using namespace feedback_signals;
    Signal x = SpeechLike(48000, 1.5, 200.0, 9, 0.1);
    const Signal howl = SteadyTone(48000, 1.5, 3000.0, 0.2, 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] += howl[n];
    AddNonFiniteBursts(x, 4000, 20, 9000);
    auto r = MakeReducer();
    r->SetChannelCount(2);
    for (std::size_t n = 0; n < x.size(); ++n) {
        float in[2] = {x[n], n % 7 == 0 ? kNaN : x[n]}, out[2];
        r->ProcessFrame(in, out);
        ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << n;
    }
    EXPECT_TRUE(Slot(*r, 0).active);
    EXPECT_NEAR(Slot(*r, 0).frequencyHz, 3000.0f, 12.0f);
}

TEST(FeedbackReducer, WithDetectionOffTheBanksRunButNothingEngages) {
    using namespace feedback_signals;
    auto r = MakeReducer(kNaN);
    ASSERT_FALSE(r->DetectionEnabled());
    const Signal howl = SteadyTone(48000, 1.0, 2000.0, 0.3, 0.001);
    for (float s : howl) {
        float in[1] = {s}, out[1];
        r->ProcessFrame(in, out);
        ASSERT_EQ(out[0], s);
    }
    EXPECT_FALSE(Slot(*r, 0).active);

    // A later good configuration switches it on again.
    r->Configure(ChainConfig(48000));
    EXPECT_TRUE(r->DetectionEnabled());
}

}  // namespace
