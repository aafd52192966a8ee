#pragma once

// The de-bleed engine's two 512-tap filter sums (the filter being faded out
// and the one being faded in) for one output sample of each channel.

#include <cstddef>

namespace morvelt::dsp::bleedfir {

constexpr std::size_t kTaps = 512;

// One output sample of each of `channels` (1 or 2) channels: oldOut[c] = sum
// over k = 0..511 of prev[k] h[c][-k], newOut[c] the same with cur, where
// h[c] points at channel c's newest sample (h[c][-511] .. h[c][0] are read).
// The SIMD lanes split the taps (lane j of an L-lane vector takes taps j,
// j + L, j + 2L, ..., in two accumulators for the even and odd steps), and
// the partial sums are added in a fixed tree at the end; multiplies and adds
// stay apart. The order does not depend on anything but the path, so a frame
// gives the same bits however the host cuts its blocks; the two paths (L = 4
// and 8) may differ from each other in the last bits.
void FilterFrame(const float* prev, const float* cur, const float* const* h, std::size_t channels,
                 float* oldOut, float* newOut);

// The same on the baseline path only.
void FilterFrameBaseline(const float* prev, const float* cur, const float* const* h,
                         std::size_t channels, float* oldOut, float* newOut);

namespace detail {
void FilterFrameAvx2(const float* prev, const float* cur, const float* const* h,
                     std::size_t channels, float* oldOut, float* newOut);
bool Avx2Available();
}  // namespace detail

}  // namespace morvelt::dsp::bleedfir
