/*
 * Multiplies panel-packed matrices by input vectors for the band-gain network. PackPanels prepares
 * the weights once; DensePanels and GatePanels then split the rows into whole panels, which take
 * the AVX2 or the baseline path, and a remainder, which takes the baseline path through a local
 * buffer. No state is kept between calls, so the packed layout is the only thing that ties packing
 * to the kernels.
 */
#include "dsp/band_gain_kernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvelt::dsp {

namespace {

constexpr std::size_t P = kPanelRows;

#if defined(__SSE2__)

// One panel of 32 rows: eight four-lane sums, lane r of register q carrying
// row 4q + r.
void DensePanelSse2(const float* w, const float* bias, std::size_t cols, const float* x,
                    float* out) {
    __m128 acc[P / 4];
    for (std::size_t q = 0; q < P / 4; ++q) acc[q] = _mm_loadu_ps(bias + 4 * q);
    for (std::size_t k = 0; k < cols; ++k) {
        const __m128 xk = _mm_set1_ps(x[k]);
        const float* col = w + P * k;
        // _mm_load_ps needs w on a 16-byte boundary. A panel column is 128 bytes, so an aligned
        // matrix start keeps every column aligned; bias and out use unaligned access.
        for (std::size_t q = 0; q < P / 4; ++q)
            acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(_mm_load_ps(col + 4 * q), xk));
    }
    for (std::size_t q = 0; q < P / 4; ++q) _mm_storeu_ps(out + 4 * q, acc[q]);
}

void GatePanelSse2(const float* w, const float* u, const float* bias, std::size_t cols,
                   const float* x, const float* h, float* out) {
    __m128 acc[P / 4];
    for (std::size_t q = 0; q < P / 4; ++q) acc[q] = _mm_loadu_ps(bias + 4 * q);
    for (std::size_t k = 0; k < cols; ++k) {
        const __m128 xk = _mm_set1_ps(x[k]);
        const __m128 hk = _mm_set1_ps(h[k]);
        const float* cw = w + P * k;
        const float* cu = u + P * k;
        for (std::size_t q = 0; q < P / 4; ++q) {
            // The two products are summed before they meet the accumulator. Adding them one at a
            // time would round differently from the AVX2 path, which groups them this way too.
            const __m128 term = _mm_add_ps(_mm_mul_ps(_mm_load_ps(cw + 4 * q), xk),
                                           _mm_mul_ps(_mm_load_ps(cu + 4 * q), hk));
            acc[q] = _mm_add_ps(acc[q], term);
        }
    }
    for (std::size_t q = 0; q < P / 4; ++q) _mm_storeu_ps(out + 4 * q, acc[q]);
}

#else

// Scalar version under the same name, so the callers below compile unchanged without SSE2.
void DensePanelSse2(const float* w, const float* bias, std::size_t cols, const float* x,
                    float* out) {
    float acc[P];
    std::copy(bias, bias + P, acc);
    for (std::size_t k = 0; k < cols; ++k)
        for (std::size_t r = 0; r < P; ++r) acc[r] += w[P * k + r] * x[k];
    std::copy(acc, acc + P, out);
}

void GatePanelSse2(const float* w, const float* u, const float* bias, std::size_t cols,
                   const float* x, const float* h, float* out) {
    float acc[P];
    std::copy(bias, bias + P, acc);
    for (std::size_t k = 0; k < cols; ++k)
        for (std::size_t r = 0; r < P; ++r) acc[r] += w[P * k + r] * x[k] + u[P * k + r] * h[k];
    std::copy(acc, acc + P, out);
}

#endif

}  // namespace

bool BandGainKernelAvailable(BandGainKernel kernel) {
    switch (kernel) {
        case BandGainKernel::Sse2: return true;
        case BandGainKernel::Avx2:
#if defined(__x86_64__) && defined(__GNUC__)
            // Reads the CPU model that libgcc filled in at load time (the OS
            // support for the 256-bit registers included): no lock, no call.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
            return false;
#endif
    }
    return false;
}

BandGainKernel FastestBandGainKernel() {
    return BandGainKernelAvailable(BandGainKernel::Avx2) ? BandGainKernel::Avx2
                                                         : BandGainKernel::Sse2;
}

void PackPanels(const float* w, std::size_t rows, std::size_t cols, float* panels) {
    // Zeroing first gives the padding rows of the last panel defined values, since the kernels
    // multiply them along with the real rows.
    std::fill(panels, panels + PanelFloats(rows, cols), 0.0f);
    // With 128 columns, element (37, 2) falls in panel 1, row 5: 1 * 32 * 128 + 32 * 2 + 5 = 4165.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k)
            panels[(r / P) * P * cols + P * k + r % P] = w[r * cols + k];
}

void DensePanels(BandGainKernel kernel, const float* w, const float* bias, std::size_t rows,
                 std::size_t cols, const float* x, float* out) {
    const std::size_t whole = rows / P;
    // The repeated check sends an Avx2 request to the baseline path on a CPU without it, instead
    // of executing an illegal instruction.
    if (kernel == BandGainKernel::Avx2 && BandGainKernelAvailable(kernel)) {
        detail::DensePanelsAvx2(w, bias, whole, cols, x, out);
    } else {
        // x is read again for each panel after earlier ones have written their results, so out
        // must not overlap x.
        for (std::size_t p = 0; p < whole; ++p)
            DensePanelSse2(w + p * P * cols, bias + p * P, cols, x, out + p * P);
    }
    // A panel yields 32 sums, but out need only hold rows values. For 513 rows, whole is 16 and
    // rest is 1: row 512 is copied and 31 padding sums are dropped.
    if (const std::size_t rest = rows - whole * P; rest != 0) {
        float last[P];
        DensePanelSse2(w + whole * P * cols, bias + whole * P, cols, x, last);
        std::copy(last, last + rest, out + whole * P);
    }
}

// w and u must be packed with the same rows and cols, because one panel offset indexes both.
void GatePanels(BandGainKernel kernel, const float* w, const float* u, const float* bias,
                std::size_t rows, std::size_t cols, const float* x, const float* h, float* out) {
    const std::size_t whole = rows / P;
    if (kernel == BandGainKernel::Avx2 && BandGainKernelAvailable(kernel)) {
        detail::GatePanelsAvx2(w, u, bias, whole, cols, x, h, out);
    } else {
        for (std::size_t p = 0; p < whole; ++p)
            GatePanelSse2(w + p * P * cols, u + p * P * cols, bias + p * P, cols, x, h, out + p * P);
    }
    if (const std::size_t rest = rows - whole * P; rest != 0) {
        float last[P];
        GatePanelSse2(w + whole * P * cols, u + whole * P * cols, bias + whole * P, cols, x, h,
                      last);
        std::copy(last, last + rest, out + whole * P);
    }
}

}  // namespace morvelt::dsp
