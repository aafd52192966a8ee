#pragma once

#include "dsp/feedback_detector.h"
#include "dsp/feedback_reducer_config.h"
#include "dsp/notch_bank.h"
#include "dsp/notch_slot.h"

#include <cstdint>

namespace morvelt::dsp {

// The de-feedback engine: each channel runs through its notch bank, the mean
// of the notched channels feeds the howl detector, and while the detector's
// last decision stands confirmed a notch slot is engaged or refreshed at the
// howl's frequency with a depth derived from its prominence. Every 32 samples
// each engaged notch is re-measured, held, decayed and finally released, and
// the result is pushed to both banks. A user amount (0..1) scales every depth.
//
// Plain data of fixed size, owned by value; no allocation, no lock. Configure
// never throws std::invalid_argument: a refused detector configuration only
// switches detection off.
class FeedbackReducer {
public:
    static constexpr std::uint64_t kChannels = 2;
    static constexpr std::uint64_t kSlots = 4;

    FeedbackReducer();

    void Configure(const FeedbackReducerConfig& c);
    void Reset();
    void SetAmount(float fraction);

    // One sample frame: in and out hold one float per channel; only outputs
    // 0 .. active channels - 1 are written.
    void ProcessFrame(const float* in, float* out);

    void SetChannelCount(std::uint64_t n);
    void SetActiveChannels(std::uint64_t n);
    bool BanksMatch() const;

    // Readouts of channel 0's bank.
    std::uint64_t ActiveNotchCount() const;
    float DeepestNotchDepthDb() const;
    float DeepestNotchFrequency() const;
    float NotchFrequencyHz(std::uint64_t i) const;
    float NotchDepthDb(std::uint64_t i) const;

    float Amount() const { return amount; }
    bool DetectionEnabled() const { return detectionEnabled; }
    const FeedbackDetector& Detector() const { return detector; }
    const NotchBank& Bank(std::uint64_t channel) const { return banks[channel]; }
    std::uint64_t ChannelCount() const { return channelCount; }
    std::uint64_t ActiveChannels() const { return activeChannels; }

private:
    friend struct FeedbackReducerProbe;  // test access to the slots and steps

    void EngageNotch(float frequencyHz, float depthDb);
    void UpdateNotches();
    void ReleaseSlot(std::uint64_t index);
    void PublishExclusions();
    void SetBankTargets(std::uint64_t index);

    FeedbackReducerConfig config;
    FeedbackDetector detector;
    NotchBank banks[kChannels];
    std::uint64_t channelCount;
    std::uint64_t activeChannels;
    float inverseActive;
    bool detectionEnabled;
    NotchSlot slots[kSlots];
    std::uint64_t sampleCounter;
    std::uint64_t holdSamples;
    std::uint64_t deepHoldSamples;
    std::uint64_t maxEngagedSamples;
    std::uint64_t updatePeriod;
    std::uint64_t updateCounter;
    float updateSeconds;
    float amount;
    // 2^exclusionOctaves and 2048 / rate of the detector's configuration,
    // computed once per Configure for the exclusion bands.
    float exclusionRatio;
    float binsPerHz;
};

}  // namespace morvelt::dsp
