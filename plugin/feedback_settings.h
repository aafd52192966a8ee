#pragma once

#include <cstdint>

#include "dsp/feedback_reducer_config.h"

namespace morvelt {

// The feedback reducer's settings in the vocal chain, for the given sample
// rate and instance number (the number staggers the analysis of instances
// on the same machine).
inline dsp::FeedbackReducerConfig ChainFeedbackConfig(float sampleRate, std::uint64_t instanceNumber) noexcept {
    dsp::FeedbackReducerConfig c;
    c.sampleRate = sampleRate;
    c.maxNotchDepthDb = 30.0f;
    c.notchMaxQ = 20.0f;
    c.prominenceThresholdDb = 45.0f;
    c.vocalGuard.lowHz = 250.0f;
    c.vocalGuard.highHz = 1100.0f;
    c.vocalGuard.waitFrames = 16;
    c.vocalGuard.maxSpreadCents = 0.0f;
    c.vocalGuard.maxMedianStepCents = 0.5f;
    c.vocalGuard.secondHarmonicBarDb = -40.0f;
    c.vocalGuard.eitherTest = true;
    c.vocalGuard.growingWaitFrames = 8;
    c.vocalGuard.growingSecondHarmonicBarDb = -55.0f;
    c.instanceIndex = instanceNumber;
    c.notchBandwidthHz = 30.0f;
    c.holdSeconds = 0.5f;
    c.decayDbPerSecond = 12.0f;
    c.minDepthDb = 0.25f;
    c.sameNotchOctaves = 0.05f;
    c.maxEngagedSeconds = 20.0f;
    c.deepDepthDb = 5.0f;
    c.deepHoldSeconds = 10.0f;
    return c;
}

}  // namespace morvelt
