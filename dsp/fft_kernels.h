#pragma once

// The FFT's stage loops that need more than the x86-64 baseline, chosen at run
// time (see fft_avx2.cpp).

#include <cstddef>

namespace morvelt::dsp::fftkernels {

// Whether this CPU (and its operating system) can run the AVX2 stages.
bool Avx2Available();

// The stages of butterfly distance fromHalf, 2 fromHalf, ... below n, in that
// order, over re/im in place; stageCos and stageSin are the per-stage twiddle
// tables of Fft (entries half .. 2 half - 1 for distance half). fromHalf must
// be at least 8. Only to be called when Avx2Available().
void WideStagesAvx2(float* re, float* im, const float* stageCos, const float* stageSin, std::size_t n,
                    std::size_t fromHalf);

}  // namespace morvelt::dsp::fftkernels
