// AVX2 path of the de-bleed filter sums, compiled for AVX2 function by
// function and reached only after a run-time check (the build itself targets
// the x86-64 baseline). Multiplies and adds stay separate instructions.

#include "dsp/bleed_reducer_fir.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace morvelt::dsp::bleedfir::detail {

namespace {

// Eight lanes over the taps, lane j of step i taking tap 8 i + j, two
// accumulators per sum for the even and odd steps; then (a0 + a1), its two
// halves added, and the four lanes as (l0 + l2) + (l1 + l3).
template <int C>
QUELMAR_AVX2 inline void Frame(const float* prev, const float* cur, const float* const* h,
                               float* oldOut, float* newOut) {
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    __m256 o[C][2], n[C][2];
#pragma GCC unroll 2
    for (int c = 0; c < C; ++c)
        o[c][0] = o[c][1] = n[c][0] = n[c][1] = _mm256_setzero_ps();
    for (std::size_t i = 0; i < kTaps / 8; i += 2) {
#pragma GCC unroll 2
        for (int s = 0; s < 2; ++s) {
            const std::size_t k = 8 * (i + s);
            const __m256 pk = _mm256_loadu_ps(prev + k);
            const __m256 ck = _mm256_loadu_ps(cur + k);
#pragma GCC unroll 2
            for (int c = 0; c < C; ++c) {
                const __m256 x = _mm256_permutevar8x32_ps(_mm256_loadu_ps(h[c] - k - 7), reverse);
                o[c][s] = _mm256_add_ps(o[c][s], _mm256_mul_ps(pk, x));
                n[c][s] = _mm256_add_ps(n[c][s], _mm256_mul_ps(ck, x));
            }
        }
    }
    auto reduce = [](__m256 a, __m256 b) QUELMAR_AVX2 {
        const __m256 v8 = _mm256_add_ps(a, b);
        const __m128 v = _mm_add_ps(_mm256_castps256_ps128(v8), _mm256_extractf128_ps(v8, 1));
        const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 0x55)));
    };
#pragma GCC unroll 2
    for (int c = 0; c < C; ++c) {
        oldOut[c] = reduce(o[c][0], o[c][1]);
        newOut[c] = reduce(n[c][0], n[c][1]);
    }
}

}  // namespace

QUELMAR_AVX2 void FilterFrameAvx2(const float* prev, const float* cur, const float* const* h,
                                  std::size_t channels, float* oldOut, float* newOut) {
    if (channels >= 2)
        Frame<2>(prev, cur, h, oldOut, newOut);
    else
        Frame<1>(prev, cur, h, oldOut, newOut);
}

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

}  // namespace morvelt::dsp::bleedfir::detail

#else

namespace morvelt::dsp::bleedfir::detail {

bool Avx2Available() { return false; }

void FilterFrameAvx2(const float*, const float*, const float* const*, std::size_t, float*, float*) {}

}  // namespace morvelt::dsp::bleedfir::detail

#endif
