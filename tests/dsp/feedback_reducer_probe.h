#pragma once

// The feedback reducer's configuration as the signal chain passes it on a
// sample-rate set-up, and test access to the reducer's slots and steps.

#include "dsp/feedback_reducer.h"
#include "plugin/feedback_settings.h"

#include <cstdint>
#include <memory>

namespace morvelt::dsp {

struct FeedbackReducerProbe {
    static const NotchSlot& Slot(const FeedbackReducer& r, std::uint64_t i) { return r.slots[i]; }
    static std::uint64_t SampleCounter(const FeedbackReducer& r) { return r.sampleCounter; }
    static void SetSampleCounter(FeedbackReducer& r, std::uint64_t n) { r.sampleCounter = n; }
    static void Engage(FeedbackReducer& r, float hz, float depthDb) { r.EngageNotch(hz, depthDb); }
    static void UpdateNotches(FeedbackReducer& r) { r.UpdateNotches(); }
    static std::uint64_t HoldSamples(const FeedbackReducer& r) { return r.holdSamples; }
    static std::uint64_t DeepHoldSamples(const FeedbackReducer& r) { return r.deepHoldSamples; }
    static std::uint64_t MaxEngagedSamples(const FeedbackReducer& r) { return r.maxEngagedSamples; }
    static float UpdateSeconds(const FeedbackReducer& r) { return r.updateSeconds; }
    static FeedbackDetector& Detector(FeedbackReducer& r) { return r.detector; }
};

}  // namespace morvelt::dsp

namespace feedback_reducer {

using morvelt::dsp::FeedbackReducer;
using morvelt::dsp::FeedbackReducerConfig;

// The record the plug-in passes on every sample-rate set-up.
inline FeedbackReducerConfig ChainConfig(float sampleRate = 48000.0f, std::uint64_t instance = 0) {
    return morvelt::ChainFeedbackConfig(sampleRate, instance);
}

// A reducer configured with the chain's record, at full amount.
inline std::unique_ptr<FeedbackReducer> MakeReducer(float sampleRate = 48000.0f, std::uint64_t instance = 0) {
    auto r = std::make_unique<FeedbackReducer>();
    r->Configure(ChainConfig(sampleRate, instance));
    r->SetAmount(1.0f);
    return r;
}

}  // namespace feedback_reducer
