// AVX2 path of the band-gain kernels, compiled for AVX2 function by function
// and reached only after a run-time check (the build itself targets the
// x86-64 baseline). Multiplies and adds stay separate instructions: a fused
// multiply-add would round differently from the scalar path.
//
// Eight rows run at once, lane l carrying row l's running sum. Rows l and l+4
// share a register (low and high 128-bit halves), so a 4 x 4 transpose within
// each half turns four such registers into four columns. The column count of
// the network's matrices (128 and 513) is a template constant, which makes
// every row offset an immediate; other widths take the generic instance.

#include "dsp/band_gain_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace morvelt::dsp::detail {

namespace {

// Rows l (low half) and l + 4 (high half) of a block, columns k..k+3.
QUELMAR_AVX2 inline __m256 LoadRowPair(const float* p, std::size_t cols, int l) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + l * cols)),
                                _mm_loadu_ps(p + (l + 4) * cols), 1);
}

// In-lane 4 x 4 transpose: from four row pairs to four columns, lane l of
// column t holding row l's element t.
QUELMAR_AVX2 inline void Transpose4(__m256 v0, __m256 v1, __m256 v2, __m256 v3, __m256* c) {
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1);
    const __m256 t1 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t2 = _mm256_unpacklo_ps(v2, v3);
    const __m256 t3 = _mm256_unpackhi_ps(v2, v3);
    c[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    c[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    c[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    c[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Column k of rows 0..7, for a column left over after the groups of four.
QUELMAR_AVX2 inline __m256 LoadColumn(const float* p, std::size_t cols) {
    return _mm256_setr_ps(p[0], p[cols], p[2 * cols], p[3 * cols], p[4 * cols], p[5 * cols],
                          p[6 * cols], p[7 * cols]);
}

// B blocks of eight rows: B independent accumulators hide the add latency of
// each lane's serial sum. Cols is the column count, or 0 for `runtimeCols`.
template <std::size_t Cols, int B>
QUELMAR_AVX2 inline void DenseBlocks(const float* w, const float* bias, std::size_t runtimeCols,
                                     const float* x, float* out) {
    const std::size_t cols = Cols != 0 ? Cols : runtimeCols;
    __m256 acc[B];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) acc[b] = _mm256_loadu_ps(bias + 8 * b);
    std::size_t k = 0;
    for (; k + 4 <= cols; k += 4) {
        const __m256 xk[4] = {_mm256_broadcast_ss(x + k), _mm256_broadcast_ss(x + k + 1),
                              _mm256_broadcast_ss(x + k + 2), _mm256_broadcast_ss(x + k + 3)};
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
            const float* p = w + 8 * b * cols + k;
            __m256 c[4];
            Transpose4(LoadRowPair(p, cols, 0), LoadRowPair(p, cols, 1), LoadRowPair(p, cols, 2),
                       LoadRowPair(p, cols, 3), c);
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t) acc[b] = _mm256_add_ps(acc[b], _mm256_mul_ps(c[t], xk[t]));
        }
    }
    if constexpr (Cols % 4 != 0 || Cols == 0) {
        for (; k < cols; ++k) {
            const __m256 xk = _mm256_broadcast_ss(x + k);
#pragma GCC unroll 8
            for (int b = 0; b < B; ++b)
                acc[b] = _mm256_add_ps(acc[b],
                                       _mm256_mul_ps(LoadColumn(w + 8 * b * cols + k, cols), xk));
        }
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) _mm256_storeu_ps(out + 8 * b, acc[b]);
}

// The gate's term for (row, column) is w x + u h, rounded as two products and
// their sum. Those terms are formed row-wise, element by element, and only
// then transposed into columns: one transpose serves both matrices.
template <std::size_t Cols, int B>
QUELMAR_AVX2 inline void GateBlocks(const float* w, const float* u, const float* bi,
                                    const float* bh, std::size_t runtimeCols, const float* x,
                                    const float* h, float* out) {
    const std::size_t cols = Cols != 0 ? Cols : runtimeCols;
    __m256 acc[B];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b)
        acc[b] = _mm256_add_ps(_mm256_loadu_ps(bi + 8 * b), _mm256_loadu_ps(bh + 8 * b));
    std::size_t k = 0;
    for (; k + 4 <= cols; k += 4) {
        // x[k..k+3] and h[k..k+3] in both halves, matching a row pair's layout.
        const __m256 xs = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(x + k));
        const __m256 hs = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(h + k));
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) {
            const float* pw = w + 8 * b * cols + k;
            const float* pu = u + 8 * b * cols + k;
            __m256 term[4];
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l)
                term[l] = _mm256_add_ps(_mm256_mul_ps(LoadRowPair(pw, cols, l), xs),
                                        _mm256_mul_ps(LoadRowPair(pu, cols, l), hs));
            __m256 c[4];
            Transpose4(term[0], term[1], term[2], term[3], c);
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t) acc[b] = _mm256_add_ps(acc[b], c[t]);
        }
    }
    if constexpr (Cols % 4 != 0 || Cols == 0) {
        for (; k < cols; ++k) {
            const __m256 xk = _mm256_broadcast_ss(x + k);
            const __m256 hk = _mm256_broadcast_ss(h + k);
#pragma GCC unroll 8
            for (int b = 0; b < B; ++b) {
                const __m256 wx = _mm256_mul_ps(LoadColumn(w + 8 * b * cols + k, cols), xk);
                const __m256 uh = _mm256_mul_ps(LoadColumn(u + 8 * b * cols + k, cols), hk);
                acc[b] = _mm256_add_ps(acc[b], _mm256_add_ps(wx, uh));
            }
        }
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) _mm256_storeu_ps(out + 8 * b, acc[b]);
}

constexpr int kWide = 4;  // blocks of eight rows per pass

template <std::size_t Cols>
QUELMAR_AVX2 std::size_t DenseRowsFor(const float* w, const float* bias, std::size_t rows,
                                      std::size_t cols, const float* x, float* out) {
    std::size_t r = 0;
    for (; r + 8 * kWide <= rows; r += 8 * kWide)
        DenseBlocks<Cols, kWide>(w + r * cols, bias + r, cols, x, out + r);
    for (; r + 8 <= rows; r += 8) DenseBlocks<Cols, 1>(w + r * cols, bias + r, cols, x, out + r);
    return r;
}

template <std::size_t Cols>
QUELMAR_AVX2 std::size_t GateRowsFor(const float* w, const float* u, const float* b,
                                     const float* c, std::size_t rows, std::size_t cols,
                                     const float* x, const float* h, float* out) {
    std::size_t r = 0;
    for (; r + 8 * kWide <= rows; r += 8 * kWide)
        GateBlocks<Cols, kWide>(w + r * cols, u + r * cols, b + r, c + r, cols, x, h, out + r);
    for (; r + 8 <= rows; r += 8)
        GateBlocks<Cols, 1>(w + r * cols, u + r * cols, b + r, c + r, cols, x, h, out + r);
    return r;
}

}  // namespace

QUELMAR_AVX2 std::size_t DenseRowsAvx2(const float* w, const float* bias, std::size_t rows,
                                       std::size_t cols, const float* x, float* out) {
    switch (cols) {
        case 128: return DenseRowsFor<128>(w, bias, rows, cols, x, out);
        case 513: return DenseRowsFor<513>(w, bias, rows, cols, x, out);
        default: return DenseRowsFor<0>(w, bias, rows, cols, x, out);
    }
}

QUELMAR_AVX2 std::size_t GateRowsAvx2(const float* w, const float* u, const float* b,
                                      const float* c, std::size_t rows, std::size_t cols,
                                      const float* x, const float* h, float* out) {
    switch (cols) {
        case 128: return GateRowsFor<128>(w, u, b, c, rows, cols, x, h, out);
        default: return GateRowsFor<0>(w, u, b, c, rows, cols, x, h, out);
    }
}

}  // namespace morvelt::dsp::detail

#else

namespace morvelt::dsp::detail {

std::size_t DenseRowsAvx2(const float*, const float*, std::size_t, std::size_t, const float*,
                          float*) {
    return 0;
}

std::size_t GateRowsAvx2(const float*, const float*, const float*, const float*, std::size_t,
                         std::size_t, const float*, const float*, float*) {
    return 0;
}

}  // namespace morvelt::dsp::detail

#endif
