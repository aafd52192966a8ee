/*
 * Computes the old and the new filter's outputs for a run of samples in one pass, so that the
 * caller can cross-fade them. FilterRun picks the AVX2 or the baseline path on each call, and the
 * baseline splits the run into groups of 16 and then 4 outputs. Nothing is kept between calls: the
 * input history has to lie directly before x.
 */
#include "dsp/bleed_reducer_fir.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvelt::dsp::bleedfir {

namespace {

#if defined(__SSE2__)

// V vectors of four consecutive outputs each, both filters: 2 V independent
// running sums hide the add latency.
template <int V>
inline void Group(const float* prev, const float* cur, const float* x, float* oldOut, float* newOut) {
    __m128 o[V], n[V];
    for (int v = 0; v < V; ++v) o[v] = n[v] = _mm_setzero_ps();
    for (std::size_t k = 0; k < kTaps; ++k) {
        const __m128 pk = _mm_set1_ps(prev[k]);
        const __m128 ck = _mm_set1_ps(cur[k]);
        // Output t needs x[t - k] at tap k, so the load slides back one float per tap and is
        // mostly unaligned. For k = 3, v = 1 it reads x[1..4], for outputs 4 to 7.
        const float* xk = x - k;
        for (int v = 0; v < V; ++v) {
            const __m128 h = _mm_loadu_ps(xk + 4 * v);
            // Multiply and add stay separate: a fused operation would round once instead of twice
            // and break bit equality with the scalar sums.
            o[v] = _mm_add_ps(o[v], _mm_mul_ps(pk, h));
            n[v] = _mm_add_ps(n[v], _mm_mul_ps(ck, h));
        }
    }
    for (int v = 0; v < V; ++v) {
        _mm_storeu_ps(oldOut + 4 * v, o[v]);
        _mm_storeu_ps(newOut + 4 * v, n[v]);
    }
}

#else

template <int V>
inline void Group(const float* prev, const float* cur, const float* x, float* oldOut, float* newOut) {
    for (int t = 0; t < 4 * V; ++t) {
        float o = 0.0f, n = 0.0f;
        for (std::size_t k = 0; k < kTaps; ++k) {
            // The cast keeps the index signed; with an unsigned k, t - k would wrap instead of
            // going negative.
            o += prev[k] * x[t - static_cast<std::ptrdiff_t>(k)];
            n += cur[k] * x[t - static_cast<std::ptrdiff_t>(k)];
        }
        oldOut[t] = o;
        newOut[t] = n;
    }
}

#endif

}  // namespace

void FilterRunBaseline(const float* prev, const float* cur, const float* x, std::size_t count, float* oldOut,
                       float* newOut) {
    std::size_t t = 0;
    for (; t + 16 <= count; t += 16) Group<4>(prev, cur, x + t, oldOut + t, newOut + t);
    // The last group may overshoot: a count of 30 takes one group of 16 and four of 4, writing 32
    // outputs.
    for (; t < count; t += 4) Group<1>(prev, cur, x + t, oldOut + t, newOut + t);
}

void FilterRun(const float* prev, const float* cur, const float* x, std::size_t count, float* oldOut,
               float* newOut) {
    if (detail::Avx2Available())
        detail::FilterRunAvx2(prev, cur, x, count, oldOut, newOut);
    else
        FilterRunBaseline(prev, cur, x, count, oldOut, newOut);
}

}  // namespace morvelt::dsp::bleedfir
