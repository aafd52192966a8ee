#pragma once

#include <cstdint>

namespace morvelt::dsp {

// Settings of a bank of four notch filters. The values here are the ones a
// bank is constructed with; the feedback reducer overwrites the sample rate,
// the Q limit, the bandwidth, the depth limit and the update period.
// Below lowRegionHz, where the voice's fundamental lives, notches are wider,
// shallower and slower.
struct NotchBankConfig {
    float sampleRate = 48000.0f;
    float maxQ = 20.0f;                     // upper limit of a notch's Q
    float bandwidthHz = 30.0f;              // Q = frequency / bandwidth
    float lowRegionHz = 350.0f;
    float lowRegionMinBandwidthHz = 70.0f;
    float lowRegionMaxDepthDb = 11.0f;
    float lowRegionDepthStepDb = 0.035f;
    float maxDepthDb = 12.0f;
    float bandLowHz = 80.0f;                // lowest notch frequency
    float bandHighHz = 12000.0f;            // highest notch frequency
    float depthStepDb = 0.75f;              // largest depth change per update
    float retuneRatio = 0.02f;              // a request further away than this fades out, moves, fades in
    std::uint64_t updatePeriod = 32;        // samples between filter updates
    float mixSmoothing = 0.002f;            // per-sample one-pole coefficient of the dry/wet mix
};

}  // namespace morvelt::dsp
