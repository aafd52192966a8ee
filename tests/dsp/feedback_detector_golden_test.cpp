// Golden fingerprints of the howl detector: fixed signals pushed through
// several configurations, hashing after every sample how far the prominence
// slices have come, at every decision the whole prominence array and every
// published measurement, and now and then the single-bin prominence the
// reducer asks for. The configurations cover the default, another rate with
// a phase, the widest and the narrowest floor, a band so narrow that every
// floor is one-sided or cut short, and a hop of one. The signals include
// silence (floors of equal powers), a howl over speech-like tones, and a
// frame loud enough to overflow the transform.

#include "dsp/feedback_detector.h"
#include "dsp/feedback_detector_floor_window.h"

#include "feedback_detector_probe.h"
#include "support/golden_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::FeedbackDetectorConfig;
using morvelt::dsp::FeedbackDetectorProbe;

// Speech-like tones with a howl rising out of noise, a stretch of silence,
// and a burst at the edge of the float range.
std::vector<float> Material(float rate, std::size_t n, std::uint64_t seed) {
    golden::Random rng(seed);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f0 = 170.0 * (1.0 + 0.02 * std::sin(2.0 * M_PI * 4.0 * t));
        double v = 0.0;
        for (int k = 1; k <= 6; ++k) v += std::sin(2.0 * M_PI * f0 * k * t) / (k * k);
        v *= 0.1 * (0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t));
        v += std::fmin(0.3, 0.001 * std::pow(10.0, 1.5 * t)) * std::sin(2.0 * M_PI * 2600.0 * t);
        x[i] = static_cast<float>(v) + 0.003f * rng.Uniform();
    }
    const std::size_t silence = n / 3;
    for (std::size_t i = silence; i < silence + 4000 && i < n; ++i) x[i] = 0.0f;
    const std::size_t loud = n / 2;
    for (std::size_t i = loud; i < loud + 2048 && i < n; ++i) x[i] = rng.Uniform() > 0.0f ? 3.0e38f : -3.0e38f;
    return x;
}

std::uint64_t Fingerprint(const FeedbackDetectorConfig& config, std::size_t samples) {
    auto d = std::make_unique<FeedbackDetector>();
    d->Configure(config);
    const std::vector<float> x = Material(config.sampleRate, samples, 3);
    golden::Hash h;
    std::uint64_t decisions = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool pendingBefore = FeedbackDetectorProbe::FloorPending(*d);
        d->PushSample(x[i]);
        h.Add(FeedbackDetectorProbe::NextFloorBin(*d));
        const bool decided = pendingBefore && !FeedbackDetectorProbe::FloorPending(*d);
        if (decided || config.hop == 1) {
            ++decisions;
            const float* p = FeedbackDetectorProbe::Prominence(*d);
            h.Add(p + d->MinBin(), d->MaxBin() - d->MinBin() + 1);
            h.Add(d->CandidateHz());
            h.Add(d->ProminenceDb());
            h.Add(d->GrowthDb());
            h.Add(d->FrameRms());
            h.Add(d->TrackedFrames());
            h.Add(d->Directionality());
            const bool flags[] = {d->IsLoud(), d->IsProminent(), d->IsGrowing(), d->IsIsolated(), d->IsConfirmed()};
            h.Add(flags, 5);
        }
        if (i % 97 == 0) {
            for (std::uint64_t b : {d->MinBin(), d->MinBin() + 1, (d->MinBin() + d->MaxBin()) / 2, d->MaxBin()})
                h.Add(d->BinProminence(b));
        }
    }
    EXPECT_GT(decisions, 0u);
    return h.Value();
}

TEST(FeedbackDetectorGolden, EveryPublishedBitIsUnchanged) {
    GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM();
    struct Case {
        const char* name;
        FeedbackDetectorConfig config;
        std::size_t samples;
        std::uint64_t hash;
    };
    std::vector<Case> cases;
    {
        Case c{"defaults", {}, 96000, 0xbd6d98856450a2dcull};
        cases.push_back(c);
    }
    {
        Case c{"44.1 kHz, hop 256, phase 100", {}, 88200, 0x2954ea5c5d3d210cull};
        c.config.sampleRate = 44100.0f;
        c.config.hop = 256;
        c.config.analysisPhase = 100;
        cases.push_back(c);
    }
    {
        Case c{"widest floor, hop 1024", {}, 72000, 0xa7b42f41778b8ffbull};
        c.config.guardBins = 0;
        c.config.neighbourhoodBins = 64;
        c.config.hop = 1024;
        cases.push_back(c);
    }
    {
        Case c{"two-bin floor, hop 7", {}, 30000, 0xf5600f35ea265091ull};
        c.config.guardBins = 10;
        c.config.neighbourhoodBins = 11;
        c.config.hop = 7;
        cases.push_back(c);
    }
    {
        Case c{"narrow band, hop 64", {}, 40000, 0x17c65ef4f9bc90ddull};
        c.config.maxHz = 400.0f;
        c.config.hop = 64;
        cases.push_back(c);
    }
    {
        Case c{"hop 1", {}, 2600, 0x02b9f6ca807f9856ull};
        c.config.hop = 1;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(golden::Hex(Fingerprint(c.config, c.samples)), golden::Hex(c.hash));
    }
}

TEST(FeedbackDetectorGolden, FloorsOfTiedAndNonFinitePowersAreUnchanged) {
    // Powers from a handful of levels (many equal neighbours), with a few
    // infinities and NaNs among them, decided on directly.
    auto d = std::make_unique<FeedbackDetector>();
    golden::Random rng(11);
    golden::Hash h;
    for (int round = 0; round < 20; ++round) {
        double* power = FeedbackDetectorProbe::Power(*d);
        for (std::uint64_t b = d->MinBin(); b <= d->MaxBin(); ++b) {
            const std::uint64_t level = rng.Below(4);
            power[b] = level == 0 ? 0.0 : static_cast<double>(level) * 0.25;
            if (round >= 10 && rng.Below(50) == 0)
                power[b] = rng.Below(2) == 0 ? std::numeric_limits<double>::infinity()
                                             : std::numeric_limits<double>::quiet_NaN();
        }
        FeedbackDetectorProbe::DecideOnPower(*d, 0.1f);
        const float* p = FeedbackDetectorProbe::Prominence(*d);
        h.Add(p + d->MinBin(), d->MaxBin() - d->MinBin() + 1);
        h.Add(d->BinProminence(d->MinBin() + 7));
    }
    EXPECT_EQ(golden::Hex(h.Value()), golden::Hex(0xf5af013c42cc9e59ull));
}

TEST(FeedbackDetectorGolden, SlicedFloorsEqualAFreshSelectionForEveryBin) {
    // The slices move one bin's neighbourhood on to the next; BinProminence
    // gathers and selects afresh. Over floors of every width, ranges that cut
    // them short and powers with ties, zeros, infinities and NaNs, the two
    // must agree on every bin.
    struct Shape {
        std::uint64_t guard, neighbourhood;
        float maxHz;
    };
    const Shape shapes[] = {{3, 24, 12000.0f}, {0, 64, 12000.0f}, {0, 1, 12000.0f}, {10, 11, 12000.0f},
                            {2, 40, 900.0f},   {3, 24, 700.0f},   {1, 65, 20000.0f}};
    golden::Random rng(17);
    for (const Shape& shape : shapes) {
        FeedbackDetectorConfig c;
        c.guardBins = shape.guard;
        c.neighbourhoodBins = shape.neighbourhood;
        c.maxHz = shape.maxHz;
        auto d = std::make_unique<FeedbackDetector>();
        d->Configure(c);
        for (int round = 0; round < 6; ++round) {
            double* power = FeedbackDetectorProbe::Power(*d);
            for (std::uint64_t b = d->MinBin(); b <= d->MaxBin(); ++b) {
                switch (rng.Below(round < 2 ? 4 : 12)) {
                    case 0: power[b] = 0.0; break;
                    case 1: power[b] = 0.5; break;
                    case 2: power[b] = std::numeric_limits<double>::infinity(); break;
                    case 3: power[b] = std::numeric_limits<double>::quiet_NaN(); break;
                    default: power[b] = std::ldexp(1.0 + rng.Uniform(), static_cast<int>(rng.Below(40)) - 20);
                }
            }
            FeedbackDetectorProbe::DecideOnPower(*d, 0.1f);
            const float* p = FeedbackDetectorProbe::Prominence(*d);
            for (std::uint64_t b = d->MinBin(); b <= d->MaxBin(); ++b) {
                const float fresh = d->BinProminence(b);
                ASSERT_TRUE(p[b] == fresh || (std::isnan(p[b]) && std::isnan(fresh)))
                    << "guard " << shape.guard << ", neighbourhood " << shape.neighbourhood << ", bin " << b << ": "
                    << p[b] << " vs " << fresh;
            }
        }
    }
}

TEST(FeedbackDetectorGolden, FloorWindowStaysSortedOnBothPaths) {
    // Random replacements, insertions and removals with many ties, zeros,
    // infinities and NaNs (which sort as +inf), at every size up to the
    // capacity, on the baseline and the AVX2 path: after each step every
    // element equals that of a plain sorted copy.
    using morvelt::dsp::FeedbackFloorWindow;
    const auto key = [](double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; };
    golden::Random rng(23);
    const auto value = [&rng]() -> double {
        switch (rng.Below(8)) {
            case 0: return 0.0;
            case 1: return 1.0;
            case 2: return std::numeric_limits<double>::infinity();
            case 3: return std::numeric_limits<double>::quiet_NaN();
            default: return static_cast<double>(rng.Below(20)) * 0.125;
        }
    };
    for (bool avx2 : {false, true}) {
        FeedbackFloorWindow w;
        w.useAvx2_ = w.useAvx2_ && avx2;
        std::vector<double> model;
        for (int step = 0; step < 20000; ++step) {
            const std::uint64_t op = rng.Below(10);
            if ((op < 2 && model.size() < FeedbackFloorWindow::kCapacity) || model.empty()) {
                const double v = value();
                w.Insert(v);
                model.push_back(key(v));
            } else if (op < 4 && model.size() > 1) {
                const double v = model[rng.Below(model.size())];
                w.Remove(v);
                model.erase(std::find(model.begin(), model.end(), v));
            } else {
                const std::size_t at = rng.Below(model.size());
                const double out = model[at];
                const double in = value();
                w.Replace(out, in);
                model[at] = key(in);
            }
            std::sort(model.begin(), model.end());
            ASSERT_EQ(w.Count(), model.size());
            for (std::size_t k = 0; k < model.size(); ++k)
                ASSERT_EQ(w.At(k), model[k]) << (avx2 ? "AVX2" : "baseline") << ", step " << step << ", index " << k;
        }
    }
}

}  // namespace
