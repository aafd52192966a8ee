#pragma once

// The de-bleed engine's two 512-tap filter sums over a run of consecutive
// output samples of one channel.
//
// Every output sample's sum is its own running sum that starts from 0 and
// adds its taps in ascending order, each product rounded before it is added
// (the build has no FP contraction): exactly the per-sample dot product. Over
// a run of samples those sums are independent of each other, so the vector
// paths give each of several consecutive output samples a SIMD lane; every
// lane performs its sample's scalar sequence of multiplies and adds, and all
// paths give the same bits.

#include <cstddef>

namespace morvelt::dsp::bleedfir {

constexpr std::size_t kTaps = 512;
// Outputs are computed in groups of up to this many; a run's output arrays
// and its input must reach that far past its end (the extra lanes' values
// are never used).
constexpr std::size_t kGroup = 32;

// For t in [0, count): oldOut[t] = sum over k = 0..511 of prev[k] x[t - k],
// newOut[t] = the same with cur. x[t] is output t's newest input sample, so
// x[-511] .. x[count - 1] are the run's inputs; x may be read up to
// x[RoundUp(count, kGroup) - 1] and oldOut, newOut written that far.
void FilterRun(const float* prev, const float* cur, const float* x, std::size_t count, float* oldOut,
               float* newOut);

// The same on the baseline path only (for tests of the run-time choice).
void FilterRunBaseline(const float* prev, const float* cur, const float* x, std::size_t count, float* oldOut,
                       float* newOut);

namespace detail {
bool Avx2Available();
void FilterRunAvx2(const float* prev, const float* cur, const float* x, std::size_t count, float* oldOut,
                   float* newOut);
}  // namespace detail

}  // namespace morvelt::dsp::bleedfir
