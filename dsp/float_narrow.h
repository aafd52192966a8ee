#pragma once

#include <cmath>
#include <limits>

namespace morvelt::dsp {

// double -> float with IEEE round-to-nearest semantics, including overflow to
// infinity. A plain cast of a finite double beyond float range is undefined
// behaviour in C++ (and trapped by the float-cast-overflow sanitizer), and host
// buffers may hold such values, so every narrowing of audio data goes through
// here.
inline float NarrowToFloat(double x) noexcept {
    // Halfway between FLT_MAX and 2^128: from here on, nearest rounding gives
    // infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::fabs(x) < kOverflow) return static_cast<float>(x);
    if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    return x > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

}  // namespace morvelt::dsp
