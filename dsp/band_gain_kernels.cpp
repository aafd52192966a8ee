/*
 * Computes the matrix-vector sums of the network, choosing between a portable path and an AVX2
 * path at run time. The public functions let the vector code do as many leading rows as it can,
 * then pass the rest to the scalar loops with every row-indexed pointer moved forward. Both paths
 * must round alike, so the order of additions in the scalar loops is part of the contract. No
 * state is kept between calls.
 */
#include "dsp/band_gain_kernels.h"

namespace morvelt::dsp {

namespace {

// Four rows per pass: four independent running sums let the adds overlap,
// while each sum keeps its own left-to-right order.
void DenseRowsScalar(const float* w, const float* bias, std::size_t rows, std::size_t cols,
                     const float* x, float* out) {
    // Rows are written while later rows still read x, so out must not overlap x. With cols = 0
    // each output is just its bias.
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        const float* w0 = w + r * cols;
        const float* w1 = w0 + cols;
        const float* w2 = w1 + cols;
        const float* w3 = w2 + cols;
        float a0 = bias[r], a1 = bias[r + 1], a2 = bias[r + 2], a3 = bias[r + 3];
        for (std::size_t k = 0; k < cols; ++k) {
            a0 += w0[k] * x[k];
            a1 += w1[k] * x[k];
            a2 += w2[k] * x[k];
            a3 += w3[k] * x[k];
        }
        out[r] = a0;
        out[r + 1] = a1;
        out[r + 2] = a2;
        out[r + 3] = a3;
    }
    // The last one to three rows, in the same order of additions.
    for (; r < rows; ++r) {
        const float* wr = w + r * cols;
        float a = bias[r];
        for (std::size_t k = 0; k < cols; ++k) a += wr[k] * x[k];
        out[r] = a;
    }
}

void GateRowsScalar(const float* w, const float* u, const float* b, const float* c,
                    std::size_t rows, std::size_t cols, const float* x, const float* h,
                    float* out) {
    std::size_t r = 0;
    for (; r + 2 <= rows; r += 2) {
        const float* w0 = w + r * cols;
        const float* w1 = w0 + cols;
        const float* u0 = u + r * cols;
        const float* u1 = u0 + cols;
        // The two biases are added together before any product; adding them one by one to the sum
        // could round differently.
        float a0 = b[r] + c[r], a1 = b[r + 1] + c[r + 1];
        for (std::size_t k = 0; k < cols; ++k) {
            // The right-hand side is summed first and then added to a0. Splitting it into two
            // additions would break the bit match with the vector path.
            a0 += w0[k] * x[k] + u0[k] * h[k];
            a1 += w1[k] * x[k] + u1[k] * h[k];
        }
        out[r] = a0;
        out[r + 1] = a1;
    }
    for (; r < rows; ++r) {
        const float* wr = w + r * cols;
        const float* ur = u + r * cols;
        float a = b[r] + c[r];
        for (std::size_t k = 0; k < cols; ++k) a += wr[k] * x[k] + ur[k] * h[k];
        out[r] = a;
    }
}

}  // namespace

bool BandGainKernelAvailable(BandGainKernel kernel) {
    switch (kernel) {
        case BandGainKernel::Scalar: return true;
        case BandGainKernel::Avx2:
#if defined(__x86_64__) && defined(__GNUC__)
            // Reads the CPU model that libgcc filled in at load time (the OS
            // support for the 256-bit registers included): no lock, no call.
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

BandGainKernel FastestBandGainKernel() {
    return BandGainKernelAvailable(BandGainKernel::Avx2) ? BandGainKernel::Avx2
                                                         : BandGainKernel::Scalar;
}

void DenseRows(BandGainKernel kernel, const float* w, const float* bias, std::size_t rows,
               std::size_t cols, const float* x, float* out) {
    std::size_t done = 0;
    // Availability is checked again here, so a caller that names Avx2 on a CPU without it gets the
    // scalar path for all rows.
    if (kernel == BandGainKernel::Avx2 && BandGainKernelAvailable(kernel))
        done = detail::DenseRowsAvx2(w, bias, rows, cols, x, out);
    // Finishes from row `done`. For 513 rows the vector path does 512 and this call does one; for
    // 128 rows nothing is left and the loops do not run.
    DenseRowsScalar(w + done * cols, bias + done, rows - done, cols, x, out + done);
}

void GateRows(BandGainKernel kernel, const float* w, const float* u, const float* b,
              const float* c, std::size_t rows, std::size_t cols, const float* x,
              const float* h, float* out) {
    std::size_t done = 0;
    if (kernel == BandGainKernel::Avx2 && BandGainKernelAvailable(kernel))
        done = detail::GateRowsAvx2(w, u, b, c, rows, cols, x, h, out);
    // Both matrices advance by whole rows and both biases by single entries; x and h are indexed
    // by column and stay put.
    GateRowsScalar(w + done * cols, u + done * cols, b + done, c + done, rows - done, cols, x, h,
                   out + done);
}

void DenseRows(const float* w, const float* bias, std::size_t rows, std::size_t cols,
               const float* x, float* out) {
    DenseRows(FastestBandGainKernel(), w, bias, rows, cols, x, out);
}

void GateRows(const float* w, const float* u, const float* b, const float* c, std::size_t rows,
              std::size_t cols, const float* x, const float* h, float* out) {
    GateRows(FastestBandGainKernel(), w, u, b, c, rows, cols, x, h, out);
}

}  // namespace morvelt::dsp
