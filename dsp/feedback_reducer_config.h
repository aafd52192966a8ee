#pragma once

#include <cstdint>

#include "dsp/feedback_detector_config.h"

namespace morvelt::dsp {

// Settings of the feedback reducer. The values here are the construction
// values; the plug-in passes its own on every sample-rate set-up.
struct FeedbackReducerConfig {
    float sampleRate = 48000.0f;
    float maxNotchDepthDb = 18.0f;        // depth limit of the banks (0..48 there) and of the depth rule
    float notchMaxQ = 20.0f;              // banks' Q limit (0.5..64)
    float prominenceThresholdDb = 45.0f;  // the detector's prominence threshold

    // Handed unchanged to the detector; here a growing candidate waits 8
    // frames.
    VocalGuardConfig vocalGuard{.growingWaitFrames = 8};

    std::uint64_t instanceIndex = 0;      // its low four bits stagger the detector's analysis phase
    float notchBandwidthHz = 30.0f;
    float holdSeconds = 0.5f;             // depth held after the last hit
    float decayDbPerSecond = 12.0f;       // then it decays at this rate
    float minDepthDb = 0.25f;             // released below this
    float sameNotchOctaves = 0.05f;       // a howl this close to an engaged notch refreshes it
    float maxEngagedSeconds = 20.0f;      // after this (from the first hit) no re-measuring, no floor; 0 = no limit
    float deepDepthDb = 5.0f;             // a deeper hit is a deep hit; the floor after one
    float deepHoldSeconds = 10.0f;        // how long the floor lasts after the last deep hit; 0 = never
};

}  // namespace morvelt::dsp
