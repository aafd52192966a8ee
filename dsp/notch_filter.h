#pragma once

#include "dsp/biquad.h"

namespace morvelt::dsp {

// One notch of a NotchBank: what the owner asks for, what the biquad is
// designed for now, and the dry/wet mix that fades it in and out.
// Default-constructed it is transparent.
struct NotchFilter {
    float requestedFrequencyHz = 0.0f;
    float requestedDepthDb = 0.0f;  // 0 or less: no notch wanted
    float frequencyHz = 0.0f;       // the design's frequency
    float depthDb = 0.0f;           // the design's depth; > 0 means the notch is active
    float mixTarget = 0.0f;         // 0 or 1
    float mix = 0.0f;               // 0 bypassed .. 1 fully filtered
    bool retunePending = false;     // fading out in order to move
    Biquad biquad;                  // coefficients b0 b1 b2 a1 a2 and states s1 s2
};

}  // namespace morvelt::dsp
