#pragma once

#include <cstdint>
#include <xmmintrin.h>

namespace morvelt::dsp {

// Sets flush-to-zero and denormals-are-zero for the lifetime of the object and
// puts the caller's floating-point control word back on every exit, exceptions
// included. One per audio block: denormals in the recursive filters would
// otherwise cost orders of magnitude in time.
class FloatModeGuard {
public:
    static constexpr std::uint32_t kFlushToZeroMask = 0x8040;  // FTZ | DAZ

    FloatModeGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZeroMask); }
    ~FloatModeGuard() { _mm_setcsr(saved_); }
    FloatModeGuard(const FloatModeGuard&) = delete;
    FloatModeGuard& operator=(const FloatModeGuard&) = delete;

    std::uint32_t Saved() const noexcept { return saved_; }

private:
    std::uint32_t saved_;
};

}  // namespace morvelt::dsp
