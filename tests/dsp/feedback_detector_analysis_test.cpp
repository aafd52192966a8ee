#include "dsp/feedback_detector.h"

#include "feedback_detector_probe.h"
#include "feedback_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::FeedbackDetectorConfig;
using morvelt::dsp::FeedbackDetectorProbe;
using feedback_probe::MakeDetector;
using feedback_probe::RunDetector;

// Samples (counted from 1 after a reset) on which an analysis ran.
std::vector<std::uint64_t> AnalysisSamples(FeedbackDetector& d, std::uint64_t samples) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t n = 1; n <= samples; ++n) {
        const bool pendingBefore = FeedbackDetectorProbe::FloorPending(d);
        const std::uint64_t before = FeedbackDetectorProbe::NextFloorBin(d);
        d.PushSample(0.01f);
        const bool started = FeedbackDetectorProbe::FloorPending(d) &&
                             (!pendingBefore || FeedbackDetectorProbe::NextFloorBin(d) < before);
        if (started) out.push_back(n);
    }
    return out;
}

struct TimingCase {
    std::uint64_t hop, analysisPhase;
    std::uint64_t firstAnalysis, secondAnalysis;
};

TEST(FeedbackDetectorAnalysis, AnalysesAfterTheRingFillsPlusThePhaseThenEveryHop) {
    const TimingCase cases[] = {
        {512, 0, 2048, 2560},
        {512, 96, 2144, 2656},
        {512, 600, 2136, 2648},  // 600 mod 512 = 88
        {256, 0, 2048, 2304},
        {2048, 5, 2053, 4101},
    };
    for (const TimingCase& c : cases) {
        FeedbackDetectorConfig config;
        config.hop = c.hop;
        config.analysisPhase = c.analysisPhase;
        auto d = MakeDetector(config);
        const auto analyses = AnalysisSamples(*d, c.secondAnalysis + 10);
        ASSERT_EQ(analyses.size(), 2u) << c.hop << " " << c.analysisPhase;
        EXPECT_EQ(analyses[0], c.firstAnalysis) << c.hop << " " << c.analysisPhase;
        EXPECT_EQ(analyses[1], c.secondAnalysis) << c.hop << " " << c.analysisPhase;
    }
}

TEST(FeedbackDetectorAnalysis, DecisionRunsOnTheHopthSampleAndTheSlicesStayEven) {
    auto d = MakeDetector();
    const auto x = feedback_signals::NoiseBed(48000, 0.2, 0.05, 3);
    std::uint64_t decisions = 0, decisionSample = 0, widestSlice = 0;
    for (std::uint64_t n = 1; n <= 2600; ++n) {
        const bool pendingBefore = FeedbackDetectorProbe::FloorPending(*d);
        const std::uint64_t before = FeedbackDetectorProbe::NextFloorBin(*d);
        d->PushSample(x[n]);
        if (FeedbackDetectorProbe::FloorPending(*d)) {
            const std::uint64_t from = pendingBefore ? before : d->MinBin();
            widestSlice = std::max(widestSlice, FeedbackDetectorProbe::NextFloorBin(*d) - from);
        }
        if (pendingBefore && !FeedbackDetectorProbe::FloorPending(*d)) {
            ++decisions;
            decisionSample = n;
        }
    }
    EXPECT_EQ(decisions, 1u);
    EXPECT_EQ(decisionSample, 2559u);
    // 509 bins over 511 slices: never more than one or two bins per sample.
    EXPECT_LE(widestSlice, 2u);
    EXPECT_GT(d->FrameRms(), 0.0f);
}

TEST(FeedbackDetectorAnalysis, HopOfOneAnalysesAndDecidesInOneCall) {
    FeedbackDetectorConfig config;
    config.hop = 1;
    auto d = MakeDetector(config);
    for (int n = 0; n < 2047; ++n) d->PushSample(0.25f);
    EXPECT_EQ(d->FrameRms(), 0.0f);
    d->PushSample(0.25f);
    EXPECT_FALSE(FeedbackDetectorProbe::FloorPending(*d));
    EXPECT_EQ(FeedbackDetectorProbe::NextFloorBin(*d), d->MaxBin() + 1);
    EXPECT_FLOAT_EQ(d->FrameRms(), 0.25f);
}

TEST(FeedbackDetectorAnalysis, FrameRmsIsOfTheRawSamples) {
    auto d = MakeDetector();
    std::vector<float> dc(2559, 0.5f);
    RunDetector(*d, dc);
    // The window would make it about 0.31; the raw samples give 0.5.
    EXPECT_FLOAT_EQ(d->FrameRms(), 0.5f);
}

TEST(FeedbackDetectorAnalysis, ToneIsFarAboveItsFloorAndNoiseIsNearZeroDb) {
    using namespace feedback_signals;
    auto d = MakeDetector();
    const double bin = 100.0;
    const auto tone = SteadyTone(48000, 0.06, BinHz(bin, 48000), 0.1, 1e-5);
    RunDetector(*d, tone);
    EXPECT_GT(d->BinProminence(100), 80.0f);
    EXPECT_NEAR(d->CandidateHz(), BinHz(bin, 48000), 1.0);

    auto n = MakeDetector();
    const auto noise = NoiseBed(48000, 0.06, 0.1, 5);
    RunDetector(*n, noise);
    double sum = 0.0;
    float highest = -1000.0f;
    for (std::uint64_t b = n->MinBin(); b <= n->MaxBin(); ++b) {
        const float p = n->BinProminence(b);
        sum += p;
        highest = std::max(highest, p);
    }
    const double mean = sum / static_cast<double>(n->MaxBin() - n->MinBin() + 1);
    EXPECT_NEAR(mean, 0.0, 2.0);
    EXPECT_LT(highest, 20.0f);
}

TEST(FeedbackDetectorAnalysis, FloorIsTheUpperMedianOfTheNeighboursInsideTheRange) {
    auto d = MakeDetector();  // bins 4..512, guard 3, neighbourhood 24
    double* power = FeedbackDetectorProbe::Power(*d);
    // Distinct powers that rise with the bin, so the median of a neighbour
    // set is easy to name.
    for (int b = 4; b <= 512; ++b) power[b] = static_cast<double>(b);

    struct Case {
        std::uint64_t bin;
        double expectedFloor;
    };
    const Case cases[] = {
        // minBin: only right-hand neighbours 8..28 (21 of them), median 18.
        {4, 18.0},
        // Middle: 76..96 and 104..124 (42), upper median = 22nd smallest = 104.
        {100, 104.0},
        // Near the top edge: 482..502 on the left and 510..512 on the right
        // (24), element 12 ascending = 494.
        {506, 494.0},
        // maxBin: left-hand 488..508 only, median 498.
        {512, 498.0},
    };
    for (const Case& c : cases) {
        const float expected = 10.0f * std::log10(static_cast<float>(static_cast<double>(c.bin) / c.expectedFloor));
        EXPECT_FLOAT_EQ(d->BinProminence(c.bin), expected) << c.bin;
    }
    EXPECT_EQ(d->BinProminence(3), -1000.0f);  // outside the range
    EXPECT_EQ(d->BinProminence(513), -1000.0f);
}

TEST(FeedbackDetectorAnalysis, ExtremeSpectraGiveBoundedProminences) {
    auto d = MakeDetector();
    double* power = FeedbackDetectorProbe::Power(*d);
    std::fill(power, power + 1025, 0.0);

    // A tone over exactly silent neighbours: 10 log10(1 / 1e-30).
    power[200] = 1.0;
    EXPECT_NEAR(d->BinProminence(200), 300.0f, 0.01f);
    // So strong that the ratio leaves the float range: it must read as the
    // most prominent possible peak, and so get the deepest notch, not none.
    power[200] = 1e12;
    const float huge = d->BinProminence(200);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_GT(huge, 380.0f);
    EXPECT_EQ(d->DepthForProminence(huge, 30.0f), 30.0f);

    // NaN and inf among the neighbours (an overflowed transform): the
    // selection stays inside its list and the result is defined: finite, or
    // NaN for inf over an inf floor, which never wins the candidate search.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int b = 4; b <= 512; ++b) power[b] = (b % 3 == 0) ? nan : (b % 3 == 1 ? inf : 1.0);
    for (std::uint64_t b = 4; b <= 512; ++b) {
        const float p = d->BinProminence(b);
        EXPECT_TRUE(std::isnan(p) || (p >= -400.0f && p <= 386.0f)) << b << " " << p;
    }
}

TEST(FeedbackDetectorAnalysis, PeakInterpolationFollowsTheLogParabola) {
    using namespace feedback_signals;
    struct Case {
        double bin;
        double tolerance;
    };
    // Hann-windowed sines at and between bins.
    for (const Case c : {Case{150.0, 0.01}, Case{150.25, 0.03}, Case{150.5, 0.03}}) {
        auto d = MakeDetector();
        RunDetector(*d, SteadyTone(48000, 0.06, BinHz(c.bin, 48000), 0.1, 0.0));
        // Halfway between two bins either may hold the larger power by a
        // rounding; the interpolation from it lands on the midpoint, never past.
        const double* power = FeedbackDetectorProbe::Power(*d);
        const std::uint64_t peak = power[151] > power[150] ? 151 : 150;
        const float f = d->InterpolatePeak(peak);
        EXPECT_NEAR(f, c.bin, c.tolerance) << c.bin;
        EXPECT_LE(std::fabs(f - static_cast<float>(peak)), 0.5f) << c.bin;
    }

    auto d = MakeDetector();
    double* power = FeedbackDetectorProbe::Power(*d);
    std::fill(power, power + 1025, 0.0);
    power[4] = 5.0;  // minBin and maxBin are returned as they are
    power[5] = 1.0;
    power[512] = 5.0;
    power[511] = 1.0;
    EXPECT_EQ(d->InterpolatePeak(4), 4.0f);
    EXPECT_EQ(d->InterpolatePeak(512), 512.0f);
    power[100] = 1.0;  // a larger neighbour: no peak here
    power[101] = 2.0;
    EXPECT_EQ(d->InterpolatePeak(100), 100.0f);
    power[300] = 1.0;  // flat top: the parabola has no maximum
    power[299] = 1.0;
    power[301] = 1.0;
    EXPECT_EQ(d->InterpolatePeak(300), 300.0f);
    power[400] = 4.0;  // a lone bin over zeros: log-parabola offset is 0
    EXPECT_EQ(d->InterpolatePeak(400), 400.0f);
}

}  // namespace
