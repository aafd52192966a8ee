#pragma once

#include "dsp/feedback_detector_config.h"
#include "dsp/feedback_detector_floor_window.h"
#include "dsp/fft.h"

#include <cstdint>

namespace morvelt::dsp {

// Watches one mono signal for acoustic feedback: a narrow, persistent, usually
// growing spectral peak. Every `hop` samples it transforms the last 2048
// samples, spreads the per-bin prominence work over the following samples of
// the hop, and on the last of them decides on the strongest candidate: whether
// it is loud, prominent, isolated (not part of a harmonic voice), how long it
// has been tracked, and whether it is confirmed as a howl.
//
// Plain data of fixed size (about 117 KB): no allocation, no lock, no virtual
// call. Configure throws std::invalid_argument on a bad record; everything
// else is real-time safe.
class FeedbackDetector {
public:
    static constexpr std::uint64_t kWindow = 2048;
    static constexpr std::uint64_t kBins = kWindow / 2 + 1;
    static constexpr std::uint64_t kExclusions = 8;
    static constexpr std::uint64_t kMaxFloorNeighbours = 128;
    static constexpr std::uint64_t kHistory = 64;

    struct ExcludedRange {
        float low;   // fractional bins, inclusive; low > high means empty
        float high;
    };

    FeedbackDetector();

    // Checks the record; on success stores it, derives the bin range and the
    // window, and resets. Throws std::invalid_argument naming the first check
    // that fails.
    void Configure(const FeedbackDetectorConfig& c);

    // Back to "no signal seen"; keeps the configuration, bin range, window and
    // the exclusions set by the owner.
    void Reset();

    const FeedbackDetectorConfig& Config() const { return config; }
    std::uint64_t MinBin() const { return minBin; }
    std::uint64_t MaxBin() const { return maxBin; }
    void SetExclusion(std::uint64_t index, float low, float high);

    // One input sample (the owner passes only finite values).
    void PushSample(float x);

    // Prominence in dB of one bin of the current frame over its neighbourhood
    // floor, without storing it; -1000 for a bin outside the analysed range.
    float BinProminence(std::uint64_t bin) const;
    // Fractional bin of the spectral peak at `bin` (Gaussian interpolation).
    float InterpolatePeak(std::uint64_t bin) const;
    // Notch depth for a candidate's prominence: depthSlope dB per dB above the
    // threshold, limited to 0..maxDepthDb; 0 for a non-finite prominence.
    float DepthForProminence(float prominenceDb, float maxDepthDb) const;

    // The last decision's outcome, valid until the next one.
    float CandidateHz() const { return candidateHz; }
    float ProminenceDb() const { return candidateProminenceDb; }
    float GrowthDb() const { return candidateGrowthDb; }
    float FrameRms() const { return frameRms; }
    std::uint64_t TrackedFrames() const { return trackFrames; }
    bool IsLoud() const { return loud; }
    bool IsProminent() const { return prominent; }
    bool IsGrowing() const { return growing; }
    bool IsIsolated() const { return isolated; }
    float Directionality() const;
    bool IsConfirmed() const { return confirmed; }

private:
    friend struct FeedbackDetectorProbe;  // test access to the arrays

    void AnalyseWindow();
    void UpdateFloor(std::uint64_t limit);
    void MoveFloorWindowTo(std::uint64_t bin);
    std::uint64_t GatherNeighbours(std::uint64_t bin, double* neighbours) const;
    float ProminenceOf(std::uint64_t bin) const;
    float ProminenceOverFloor(std::uint64_t bin, double floor) const;
    void Decide();
    bool IsHarmonicOfLowerTone(std::uint64_t best) const;
    bool HasHarmonics(std::uint64_t bin) const;
    bool ConfirmCandidate(std::uint64_t bin, bool growingHowl) const;
    float SecondHarmonicDb(std::uint64_t bin) const;
    double PeakPowerNear(std::uint64_t bin) const;
    double LargestPowerAround(std::uint64_t centre) const;
    float BinToHz(float fractionalBin) const;

    FeedbackDetectorConfig config;
    float ring[kWindow];
    float window[kWindow];
    Fft<kWindow> fft;
    float binRe[kBins];
    float binIm[kBins];
    double power[kBins];
    double smoothedPower[kBins];
    float windowed[kWindow];
    ExcludedRange excludedBins[kExclusions];
    float prominence[kBins];
    std::uint64_t nextFloorBin;
    std::uint64_t minBin;
    std::uint64_t maxBin;
    std::uint64_t writeIndex;
    std::uint64_t filled;
    std::uint64_t samplesSinceAnalysis;
    std::uint64_t phaseCountdown;
    float trackHistory[kHistory];
    std::uint64_t trackFrames;
    float trackBin;
    float netDrift;
    float pathLength;
    float frameRms;
    bool growingHowl;
    std::uint64_t growingFrames;
    float candidateProminenceDb;
    float candidateGrowthDb;
    float candidateHz;
    bool loud;
    bool prominent;
    bool growing;
    bool isolated;
    float windowRms;
    std::uint64_t floorCountdown;
    bool floorPending;
    bool confirmed;
    bool havePrevious;
    // The slices' neighbour powers of bin floorWindowBin (kNoFloorWindow when
    // they must be gathered afresh), moved along bin by bin.
    static constexpr std::uint64_t kNoFloorWindow = ~std::uint64_t{0};
    FeedbackFloorWindow floorWindow;
    std::uint64_t floorWindowBin;
};

}  // namespace morvelt::dsp
