#pragma once

namespace morvelt::dsp {

// One second-order section in transposed direct form II, single precision,
// a0 normalised to 1. Default-constructed it is transparent (b0 = 1, the rest 0).
// Plain data of seven floats with no padding, so owners may copy and compare it
// bitwise.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    float Process(float x) noexcept {
        const float w = x * b0 + s1;
        s1 = x * b1 - w * a1 + s2;
        s2 = x * b2 - w * a2;
        return w;
    }

    void ClearState() noexcept {
        s1 = 0.0f;
        s2 = 0.0f;
    }
};

static_assert(sizeof(Biquad) == 7 * sizeof(float), "Biquad must be seven packed floats");

}  // namespace morvelt::dsp
