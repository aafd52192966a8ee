// AVX2 path of the band-gain kernels, compiled for AVX2 function by function
// and reached only after a run-time check (the build itself targets the
// x86-64 baseline). Multiplies and adds stay separate instructions, so each
// lane performs its row's serial sum exactly.
//
// A panel's 32 rows are four 8-lane sums; two panels run side by side where
// they can, so eight independent sums hide the add latency. Each column of a
// panel is 128 contiguous bytes, and the panels are read front to back.

#include "dsp/band_gain_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace morvelt::dsp::detail {

namespace {

constexpr std::size_t P = kPanelRows;
constexpr int kLanes = 8;
constexpr int kPerPanel = static_cast<int>(P) / kLanes;

// N panels at once, each `stride` floats after the previous.
template <int N>
QUELMAR_AVX2 inline void DenseGroup(const float* w, const float* bias, std::size_t stride,
                                    std::size_t cols, const float* x, float* out) {
    __m256 acc[N * kPerPanel];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n)
#pragma GCC unroll 4
        for (int q = 0; q < kPerPanel; ++q)
            acc[n * kPerPanel + q] = _mm256_loadu_ps(bias + n * P + kLanes * q);
    for (std::size_t k = 0; k < cols; ++k) {
        const __m256 xk = _mm256_broadcast_ss(x + k);
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) {
            const float* col = w + n * stride + P * k;
#pragma GCC unroll 4
            for (int q = 0; q < kPerPanel; ++q)
                acc[n * kPerPanel + q] = _mm256_add_ps(
                    acc[n * kPerPanel + q], _mm256_mul_ps(_mm256_loadu_ps(col + kLanes * q), xk));
        }
    }
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n)
#pragma GCC unroll 4
        for (int q = 0; q < kPerPanel; ++q)
            _mm256_storeu_ps(out + n * P + kLanes * q, acc[n * kPerPanel + q]);
}

template <int N>
QUELMAR_AVX2 inline void GateGroup(const float* w, const float* u, const float* bias,
                                   std::size_t stride, std::size_t cols, const float* x,
                                   const float* h, float* out) {
    __m256 acc[N * kPerPanel];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n)
#pragma GCC unroll 4
        for (int q = 0; q < kPerPanel; ++q)
            acc[n * kPerPanel + q] = _mm256_loadu_ps(bias + n * P + kLanes * q);
    for (std::size_t k = 0; k < cols; ++k) {
        const __m256 xk = _mm256_broadcast_ss(x + k);
        const __m256 hk = _mm256_broadcast_ss(h + k);
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) {
            const float* cw = w + n * stride + P * k;
            const float* cu = u + n * stride + P * k;
#pragma GCC unroll 4
            for (int q = 0; q < kPerPanel; ++q) {
                const __m256 term =
                    _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(cw + kLanes * q), xk),
                                  _mm256_mul_ps(_mm256_loadu_ps(cu + kLanes * q), hk));
                acc[n * kPerPanel + q] = _mm256_add_ps(acc[n * kPerPanel + q], term);
            }
        }
    }
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n)
#pragma GCC unroll 4
        for (int q = 0; q < kPerPanel; ++q)
            _mm256_storeu_ps(out + n * P + kLanes * q, acc[n * kPerPanel + q]);
}

}  // namespace

QUELMAR_AVX2 void DensePanelsAvx2(const float* w, const float* bias, std::size_t panels,
                                  std::size_t cols, const float* x, float* out) {
    const std::size_t stride = P * cols;
    std::size_t p = 0;
    for (; p + 2 <= panels; p += 2)
        DenseGroup<2>(w + p * stride, bias + p * P, stride, cols, x, out + p * P);
    if (p < panels) DenseGroup<1>(w + p * stride, bias + p * P, stride, cols, x, out + p * P);
}

QUELMAR_AVX2 void GatePanelsAvx2(const float* w, const float* u, const float* bias,
                                 std::size_t panels, std::size_t cols, const float* x,
                                 const float* h, float* out) {
    const std::size_t stride = P * cols;
    std::size_t p = 0;
    for (; p + 2 <= panels; p += 2)
        GateGroup<2>(w + p * stride, u + p * stride, bias + p * P, stride, cols, x, h,
                     out + p * P);
    if (p < panels)
        GateGroup<1>(w + p * stride, u + p * stride, bias + p * P, stride, cols, x, h, out + p * P);
}

}  // namespace morvelt::dsp::detail

#else

namespace morvelt::dsp::detail {

void DensePanelsAvx2(const float*, const float*, std::size_t, std::size_t, const float*, float*) {}
void GatePanelsAvx2(const float*, const float*, const float*, std::size_t, std::size_t,
                    const float*, const float*, float*) {}

}  // namespace morvelt::dsp::detail

#endif
