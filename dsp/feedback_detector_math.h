#pragma once

// Small numeric helpers of the howl detector. The spectrum can hold inf and
// NaN after a frame of finite samples near FLT_MAX (the single-precision
// transform overflows), so every helper here has a defined, bounded result for
// such values.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace morvelt::dsp::feedback {

// x when it exceeds lo, else lo; NaN gives lo.
inline double AtLeast(double x, double lo) { return x > lo ? x : lo; }

// 10 log10 of a power ratio computed in double: the ratio goes to float first,
// then the logarithm and the factor run in float. The ratio is kept inside the
// normal float range, so an extreme ratio gives about +-380 dB instead of an
// overflow to inf (a howl over an exactly silent floor must still read as
// very prominent, not as "no depth") or a flush to zero.
inline float RatioDb(double ratio) {
    if (ratio > static_cast<double>(FLT_MAX)) ratio = static_cast<double>(FLT_MAX);
    if (ratio < static_cast<double>(FLT_MIN)) ratio = static_cast<double>(FLT_MIN);
    return 10.0f * std::log10(static_cast<float>(ratio));
}

// The element that would stand at index k (< count) if data[0..count) were
// sorted in ascending order; reorders data, allocates nothing. NaN counts as
// the largest value (it is replaced by +inf first), so the selection always
// sees a strict weak ordering and stays inside its array, and a floor made of
// overflowed neighbours reads as high, not as absent.
template <typename T>
T SelectNth(T* data, std::uint64_t count, std::uint64_t k) {
    for (std::uint64_t i = 0; i < count; ++i)
        if (std::isnan(data[i])) data[i] = std::numeric_limits<T>::infinity();
    std::nth_element(data, data + k, data + count);
    return data[k];
}

}  // namespace morvelt::dsp::feedback
