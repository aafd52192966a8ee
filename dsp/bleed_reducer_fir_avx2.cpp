// AVX2 path of the de-bleed filter sums, compiled for AVX2 function by
// function and reached only after a run-time check (the build itself targets
// the x86-64 baseline). Multiplies and adds stay separate instructions: a
// fused multiply-add would round differently from the scalar sums.

#include "dsp/bleed_reducer_fir.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace morvelt::dsp::bleedfir::detail {

namespace {

// V vectors of eight consecutive outputs each, both filters.
template <int V>
QUELMAR_AVX2 inline void Group(const float* prev, const float* cur, const float* x, float* oldOut,
                               float* newOut) {
    __m256 o[V], n[V];
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v) o[v] = n[v] = _mm256_setzero_ps();
    for (std::size_t k = 0; k < kTaps; ++k) {
        const __m256 pk = _mm256_broadcast_ss(prev + k);
        const __m256 ck = _mm256_broadcast_ss(cur + k);
        const float* xk = x - k;
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            const __m256 h = _mm256_loadu_ps(xk + 8 * v);
            o[v] = _mm256_add_ps(o[v], _mm256_mul_ps(pk, h));
            n[v] = _mm256_add_ps(n[v], _mm256_mul_ps(ck, h));
        }
    }
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v) {
        _mm256_storeu_ps(oldOut + 8 * v, o[v]);
        _mm256_storeu_ps(newOut + 8 * v, n[v]);
    }
}

}  // namespace

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

QUELMAR_AVX2 void FilterRunAvx2(const float* prev, const float* cur, const float* x, std::size_t count,
                                float* oldOut, float* newOut) {
    std::size_t t = 0;
    for (; t + 32 <= count; t += 32) Group<4>(prev, cur, x + t, oldOut + t, newOut + t);
    for (; t + 16 <= count; t += 16) Group<2>(prev, cur, x + t, oldOut + t, newOut + t);
    for (; t < count; t += 8) Group<1>(prev, cur, x + t, oldOut + t, newOut + t);
}

}  // namespace morvelt::dsp::bleedfir::detail

#else

namespace morvelt::dsp::bleedfir::detail {

bool Avx2Available() { return false; }

void FilterRunAvx2(const float*, const float*, const float*, std::size_t, float*, float*) {}

}  // namespace morvelt::dsp::bleedfir::detail

#endif
