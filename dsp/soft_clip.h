#pragma once

#include <cmath>

namespace morvelt::dsp {

// The saturator's asymmetric soft clipper (single precision):
//     copysign(1, u) / sqrt(r + 0.4386) + 0.093 / (r + 0.9064516),  r = 1 / u^2.
// The second term keeps its sign, so positive peaks round off towards +1.61256
// and negative ones towards -1.40736; near 0 it behaves as u + 0.093 u^2, and
// SoftClip(0) = 0 because r is infinite. Non-finite inputs give 0.
inline float SoftClip(float u) noexcept {
    if (!std::isfinite(u)) return 0.0f;
    const float r = 1.0f / (u * u);
    return std::copysign(1.0f, u) / std::sqrt(r + 0.4386f) + 0.093f / (r + 0.9064516f);
}

}  // namespace morvelt::dsp
