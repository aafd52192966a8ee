// AVX2 path of the band-gain kernels, compiled for AVX2 function by function
// and reached only after a run-time check (the build itself targets the
// x86-64 baseline). Multiplies and adds stay separate instructions: a fused
// multiply-add would round differently from the scalar path.

#include "dsp/band_gain_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace morvelt::dsp::detail {

namespace {

// Columns k..k+3 of rows 0..7 (row stride `cols`, starting at p), one column
// per vector and lane l = row l: rows l and l+4 share a register through the
// two 128-bit halves, then an in-lane 4 x 4 transpose finishes the job.
struct Columns4 {
    __m256 c[4];
};

QUELMAR_AVX2 inline Columns4 LoadColumns4(const float* p, std::size_t cols) {
    const __m256 v0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)),
                                           _mm_loadu_ps(p + 4 * cols), 1);
    const __m256 v1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + cols)),
                                           _mm_loadu_ps(p + 5 * cols), 1);
    const __m256 v2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 2 * cols)),
                                           _mm_loadu_ps(p + 6 * cols), 1);
    const __m256 v3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 3 * cols)),
                                           _mm_loadu_ps(p + 7 * cols), 1);
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1);
    const __m256 t1 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t2 = _mm256_unpacklo_ps(v2, v3);
    const __m256 t3 = _mm256_unpackhi_ps(v2, v3);
    Columns4 out;
    out.c[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    out.c[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    out.c[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    out.c[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
    return out;
}

// Column k of rows 0..7, for the columns left over after the groups of four.
QUELMAR_AVX2 inline __m256 LoadColumn(const float* p, std::size_t cols) {
    return _mm256_setr_ps(p[0], p[cols], p[2 * cols], p[3 * cols], p[4 * cols], p[5 * cols],
                          p[6 * cols], p[7 * cols]);
}

// B blocks of eight rows at once: B independent accumulators hide the add
// latency of each lane's serial sum.
template <int B>
QUELMAR_AVX2 inline void DenseBlocks(const float* w, const float* bias, std::size_t cols,
                                     const float* x, float* out) {
    __m256 acc[B];
    for (int b = 0; b < B; ++b) acc[b] = _mm256_loadu_ps(bias + 8 * b);
    std::size_t k = 0;
    for (; k + 4 <= cols; k += 4) {
        const __m256 x0 = _mm256_broadcast_ss(x + k);
        const __m256 x1 = _mm256_broadcast_ss(x + k + 1);
        const __m256 x2 = _mm256_broadcast_ss(x + k + 2);
        const __m256 x3 = _mm256_broadcast_ss(x + k + 3);
        for (int b = 0; b < B; ++b) {
            const Columns4 t = LoadColumns4(w + 8 * b * cols + k, cols);
            acc[b] = _mm256_add_ps(acc[b], _mm256_mul_ps(t.c[0], x0));
            acc[b] = _mm256_add_ps(acc[b], _mm256_mul_ps(t.c[1], x1));
            acc[b] = _mm256_add_ps(acc[b], _mm256_mul_ps(t.c[2], x2));
            acc[b] = _mm256_add_ps(acc[b], _mm256_mul_ps(t.c[3], x3));
        }
    }
    for (; k < cols; ++k) {
        const __m256 xk = _mm256_broadcast_ss(x + k);
        for (int b = 0; b < B; ++b)
            acc[b] = _mm256_add_ps(acc[b], _mm256_mul_ps(LoadColumn(w + 8 * b * cols + k, cols), xk));
    }
    for (int b = 0; b < B; ++b) _mm256_storeu_ps(out + 8 * b, acc[b]);
}

template <int B>
QUELMAR_AVX2 inline void GateBlocks(const float* w, const float* u, const float* bi,
                                    const float* bh, std::size_t cols, const float* x,
                                    const float* h, float* out) {
    __m256 acc[B];
    for (int b = 0; b < B; ++b)
        acc[b] = _mm256_add_ps(_mm256_loadu_ps(bi + 8 * b), _mm256_loadu_ps(bh + 8 * b));
    std::size_t k = 0;
    for (; k + 4 <= cols; k += 4) {
        __m256 xs[4], hs[4];
        for (int t = 0; t < 4; ++t) {
            xs[t] = _mm256_broadcast_ss(x + k + t);
            hs[t] = _mm256_broadcast_ss(h + k + t);
        }
        for (int b = 0; b < B; ++b) {
            const Columns4 tw = LoadColumns4(w + 8 * b * cols + k, cols);
            const Columns4 tu = LoadColumns4(u + 8 * b * cols + k, cols);
            for (int t = 0; t < 4; ++t)
                acc[b] = _mm256_add_ps(acc[b], _mm256_add_ps(_mm256_mul_ps(tw.c[t], xs[t]),
                                                             _mm256_mul_ps(tu.c[t], hs[t])));
        }
    }
    for (; k < cols; ++k) {
        const __m256 xk = _mm256_broadcast_ss(x + k);
        const __m256 hk = _mm256_broadcast_ss(h + k);
        for (int b = 0; b < B; ++b) {
            const __m256 wx = _mm256_mul_ps(LoadColumn(w + 8 * b * cols + k, cols), xk);
            const __m256 uh = _mm256_mul_ps(LoadColumn(u + 8 * b * cols + k, cols), hk);
            acc[b] = _mm256_add_ps(acc[b], _mm256_add_ps(wx, uh));
        }
    }
    for (int b = 0; b < B; ++b) _mm256_storeu_ps(out + 8 * b, acc[b]);
}

constexpr std::size_t kWide = 4;  // blocks of eight rows per pass

}  // namespace

QUELMAR_AVX2 std::size_t DenseRowsAvx2(const float* w, const float* bias, std::size_t rows,
                                       std::size_t cols, const float* x, float* out) {
    std::size_t r = 0;
    for (; r + 8 * kWide <= rows; r += 8 * kWide)
        DenseBlocks<kWide>(w + r * cols, bias + r, cols, x, out + r);
    for (; r + 8 <= rows; r += 8) DenseBlocks<1>(w + r * cols, bias + r, cols, x, out + r);
    return r;
}

QUELMAR_AVX2 std::size_t GateRowsAvx2(const float* w, const float* u, const float* b,
                                      const float* c, std::size_t rows, std::size_t cols,
                                      const float* x, const float* h, float* out) {
    std::size_t r = 0;
    for (; r + 8 * kWide <= rows; r += 8 * kWide)
        GateBlocks<kWide>(w + r * cols, u + r * cols, b + r, c + r, cols, x, h, out + r);
    for (; r + 8 <= rows; r += 8)
        GateBlocks<1>(w + r * cols, u + r * cols, b + r, c + r, cols, x, h, out + r);
    return r;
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
