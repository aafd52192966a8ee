#pragma once

#include <cstdint>

namespace morvelt::dsp {

// A per-sample linear ramp towards a target, retargeted once per block. Used
// for the input and output gains, the soft-bypass mix and the de-bleed amount.
// Plain data; single precision like the chain it feeds.
struct LinearRamp {
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    std::int32_t length = 1;     // ramp length in samples
    std::int32_t remaining = 0;  // samples left in the current ramp

    // Sets the ramp length and jumps to `value` at rest.
    void Prepare(std::int32_t lengthSamples, float value) noexcept {
        length = lengthSamples > 0 ? lengthSamples : 1;
        current = value;
        target = value;
        step = 0.0f;
        remaining = 0;
    }

    // Once per block. A new target (NaN counts as new) starts a ramp of
    // `length` samples from the current value.
    void Retarget(float value) noexcept {
        if (value != target) {
            target = value;
            remaining = length;
            step = (value - current) / static_cast<float>(length);
        }
    }

    // Once per sample, before the value is used. The last step lands on the
    // target exactly.
    void Advance() noexcept {
        if (remaining > 0) {
            current += step;
            if (--remaining == 0) current = target;
        }
    }
};

}  // namespace morvelt::dsp
