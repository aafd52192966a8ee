#pragma once

// Test access to the howl detector's internal arrays and steps, and a runner
// that records every decision the detector makes on a signal.

#include "dsp/feedback_detector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morvelt::dsp {

struct FeedbackDetectorProbe {
    static double* Power(FeedbackDetector& d) { return d.power; }
    static double* History(FeedbackDetector& d) { return d.smoothedPower; }
    static float* Prominence(FeedbackDetector& d) { return d.prominence; }
    static const float* Window(const FeedbackDetector& d) { return d.window; }
    static FeedbackDetector::ExcludedRange Exclusion(const FeedbackDetector& d, std::uint64_t i) {
        return d.excludedBins[i];
    }
    static bool FloorPending(const FeedbackDetector& d) { return d.floorPending; }
    static std::uint64_t NextFloorBin(const FeedbackDetector& d) { return d.nextFloorBin; }
    static bool GrowingHowl(const FeedbackDetector& d) { return d.growingHowl; }
    static bool HasHarmonics(const FeedbackDetector& d, std::uint64_t bin) { return d.HasHarmonics(bin); }

    // Runs one decision on the spectrum in Power() as it stands: every bin's
    // prominence is computed from it, nothing is pushed.
    static void DecideOnPower(FeedbackDetector& d, float windowRms) {
        d.windowRms = windowRms;
        d.nextFloorBin = d.minBin;
        d.Decide();
    }
};

}  // namespace morvelt::dsp

namespace feedback_probe {

using morvelt::dsp::FeedbackDetector;
using morvelt::dsp::FeedbackDetectorProbe;

// What one decision published, and the sample (counted from 1) it ran on.
struct Decision {
    std::uint64_t sample;
    std::uint64_t trackedFrames;
    bool confirmed, loud, prominent, growing, isolated, growingHowl;
    float prominenceDb, growthDb, candidateHz, frameRms, directionality;
};

// Pushes the signal and records each decision (a decision ends a frame's
// pending prominence slices, so with hop 1, where a frame starts and ends in
// one call, nothing is recorded). `firstSample` numbers the first pushed sample.
template <typename Range>
std::vector<Decision> RunDetector(FeedbackDetector& d, const Range& x, std::uint64_t firstSample = 1) {
    std::vector<Decision> out;
    std::uint64_t n = firstSample;
    for (float s : x) {
        const bool pendingBefore = FeedbackDetectorProbe::FloorPending(d);
        d.PushSample(s);
        const bool decided = pendingBefore && !FeedbackDetectorProbe::FloorPending(d);
        if (decided)
            out.push_back({n, d.TrackedFrames(), d.IsConfirmed(), d.IsLoud(), d.IsProminent(), d.IsGrowing(),
                           d.IsIsolated(), FeedbackDetectorProbe::GrowingHowl(d), d.ProminenceDb(), d.GrowthDb(),
                           d.CandidateHz(), d.FrameRms(), d.Directionality()});
        ++n;
    }
    return out;
}

// Index of the first confirmed decision, or -1.
inline long FirstConfirmed(const std::vector<Decision>& decisions) {
    for (std::size_t i = 0; i < decisions.size(); ++i)
        if (decisions[i].confirmed) return static_cast<long>(i);
    return -1;
}

inline std::unique_ptr<FeedbackDetector> MakeDetector(const morvelt::dsp::FeedbackDetectorConfig& c = {}) {
    auto d = std::make_unique<FeedbackDetector>();
    d->Configure(c);
    return d;
}

}  // namespace feedback_probe
