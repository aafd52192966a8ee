#pragma once

// Elementwise maths over arrays for the de-bleed network and its hop, on
// SLEEF's vector functions with a 1.0-ULP bound (SSE2 on the baseline path,
// AVX2 on the other). Both paths stay within that bound of the exact value
// but may differ from each other, and from the C library, in the last bit.
// No allocation, no lock; safe on the audio thread.

#include "dsp/band_gain_kernels.h"

#include <cstddef>

namespace morvelt::dsp::vmath {

// v[i] = tanh(v[i]).
void Tanh(BandGainKernel path, float* v, std::size_t n);

// out[i] = (1 / (1 + exp(-in[i]))) x scale; in and out may be the same.
void ScaledSigmoid(BandGainKernel path, const float* in, float* out, std::size_t n, float scale);

// out[i] = log10(in[i]) for positive finite in[i].
void Log10(BandGainKernel path, const float* in, float* out, std::size_t n);

// out[i] = exp(in[i]).
void Exp(BandGainKernel path, const float* in, float* out, std::size_t n);

// re[i] = cos(b[i]) exp(a[i]), im[i] = sin(b[i]) exp(a[i]): the complex
// exponential of a[i] + j b[i]. re may be a and im may be b.
void ComplexExp(BandGainKernel path, const float* a, const float* b, float* re, float* im,
                std::size_t n);

namespace detail {
// Whole groups of eight only; return how many values were done.
std::size_t TanhAvx2(float* v, std::size_t n);
std::size_t ScaledSigmoidAvx2(const float* in, float* out, std::size_t n, float scale);
std::size_t Log10Avx2(const float* in, float* out, std::size_t n);
std::size_t ExpAvx2(const float* in, float* out, std::size_t n);
std::size_t ComplexExpAvx2(const float* a, const float* b, float* re, float* im, std::size_t n);
}  // namespace detail

}  // namespace morvelt::dsp::vmath
