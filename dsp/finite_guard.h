#pragma once

#include <cfloat>
#include <cmath>

namespace morvelt::dsp {

// Lower bounds for sample rates and "rate x time" products. std::max(1.0f, NaN)
// and std::max(NaN, 1.0f) do not both give 1, and a NaN or infinite rate that
// slips through turns every coefficient NaN (and, where a sample count or a
// table index is derived from it, into undefined behaviour). So: a finite value
// of at least 1 passes, anything else (below 1, NaN, +-infinity) gives 1.
inline float AtLeastOne(float x) noexcept {
    return (x >= 1.0f && x <= FLT_MAX) ? x : 1.0f;
}

inline double AtLeastOne(double x) noexcept {
    return (x >= 1.0 && x <= DBL_MAX) ? x : 1.0;
}

// x when finite, otherwise the fallback.
inline float FiniteOr(float x, float fallback) noexcept {
    return std::isfinite(x) ? x : fallback;
}

// Clamp that sends NaN to lo (std::clamp passes NaN through).
inline float ClampOrLow(float x, float lo, float hi) noexcept {
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

}  // namespace morvelt::dsp
