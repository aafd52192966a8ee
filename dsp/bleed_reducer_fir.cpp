#include "dsp/bleed_reducer_fir.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvelt::dsp::bleedfir {

namespace {

#if defined(__SSE2__)

// Four lanes over the taps, lane j of step i taking tap 4 i + j (the four
// newest-first samples loaded oldest-first and reversed), two accumulators
// per sum for the even and odd steps; then (a0 + a1), and its lanes as
// (l0 + l2) + (l1 + l3).
template <int C>
inline void Frame(const float* prev, const float* cur, const float* const* h, float* oldOut,
                  float* newOut) {
    __m128 o[C][2], n[C][2];
    for (int c = 0; c < C; ++c) o[c][0] = o[c][1] = n[c][0] = n[c][1] = _mm_setzero_ps();
    for (std::size_t i = 0; i < kTaps / 4; i += 2) {
        for (int s = 0; s < 2; ++s) {
            const std::size_t k = 4 * (i + s);
            const __m128 pk = _mm_loadu_ps(prev + k);
            const __m128 ck = _mm_loadu_ps(cur + k);
            for (int c = 0; c < C; ++c) {
                const __m128 raw = _mm_loadu_ps(h[c] - k - 3);
                const __m128 x = _mm_shuffle_ps(raw, raw, 0x1B);
                o[c][s] = _mm_add_ps(o[c][s], _mm_mul_ps(pk, x));
                n[c][s] = _mm_add_ps(n[c][s], _mm_mul_ps(ck, x));
            }
        }
    }
    auto reduce = [](__m128 a, __m128 b) {
        const __m128 v = _mm_add_ps(a, b);
        const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));  // l0 + l2, l1 + l3
        return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 0x55)));
    };
    for (int c = 0; c < C; ++c) {
        oldOut[c] = reduce(o[c][0], o[c][1]);
        newOut[c] = reduce(n[c][0], n[c][1]);
    }
}

#else

template <int C>
inline void Frame(const float* prev, const float* cur, const float* const* h, float* oldOut,
                  float* newOut) {
    for (int c = 0; c < C; ++c) {
        float o = 0.0f, n = 0.0f;
        for (std::size_t k = 0; k < kTaps; ++k) {
            o += prev[k] * h[c][-static_cast<std::ptrdiff_t>(k)];
            n += cur[k] * h[c][-static_cast<std::ptrdiff_t>(k)];
        }
        oldOut[c] = o;
        newOut[c] = n;
    }
}

#endif

}  // namespace

void FilterFrameBaseline(const float* prev, const float* cur, const float* const* h,
                         std::size_t channels, float* oldOut, float* newOut) {
    if (channels >= 2)
        Frame<2>(prev, cur, h, oldOut, newOut);
    else
        Frame<1>(prev, cur, h, oldOut, newOut);
}

void FilterFrame(const float* prev, const float* cur, const float* const* h, std::size_t channels,
                 float* oldOut, float* newOut) {
    if (detail::Avx2Available())
        detail::FilterFrameAvx2(prev, cur, h, channels, oldOut, newOut);
    else
        FilterFrameBaseline(prev, cur, h, channels, oldOut, newOut);
}

}  // namespace morvelt::dsp::bleedfir
