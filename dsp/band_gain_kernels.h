#pragma once

// Matrix-vector kernels of the band-gain network.
//
// Every output row is one running sum that starts from its bias and adds its
// terms in ascending column order, each product rounded before it is added
// (the build has no FP contraction). The vector path computes eight rows at
// once, one per SIMD lane, transposing 8 x 4 tiles of the row-major weights in
// registers; each lane still performs exactly its row's scalar sequence of
// multiplies and adds, so every path gives bit-identical results.

#include <cstddef>

namespace morvelt::dsp {

enum class BandGainKernel : int {
    Scalar = 0,  // portable; also the fall-back on CPUs without AVX2
    Avx2 = 1,    // 256-bit, multiplies and adds kept separate (no FMA)
};

// Whether this CPU (and its operating system) can run the kernel path.
bool BandGainKernelAvailable(BandGainKernel kernel);

// The fastest available path.
BandGainKernel FastestBandGainKernel();

// out[r] = bias[r] + w[r][0] x[0] + w[r][1] x[1] + ... + w[r][cols-1] x[cols-1],
// added left to right; w is row-major, rows x cols.
void DenseRows(BandGainKernel kernel, const float* w, const float* bias, std::size_t rows,
               std::size_t cols, const float* x, float* out);

// out[r] = (b[r] + c[r]) + (w[r][0] x[0] + u[r][0] h[0]) + (w[r][1] x[1] + u[r][1] h[1]) + ...,
// added left to right; w and u are row-major, rows x cols. This is the
// pre-activation of a GRU gate whose input and recurrent parts share one sum.
void GateRows(BandGainKernel kernel, const float* w, const float* u, const float* b,
              const float* c, std::size_t rows, std::size_t cols, const float* x,
              const float* h, float* out);

// The same on the fastest available path.
void DenseRows(const float* w, const float* bias, std::size_t rows, std::size_t cols,
               const float* x, float* out);
void GateRows(const float* w, const float* u, const float* b, const float* c, std::size_t rows,
              std::size_t cols, const float* x, const float* h, float* out);

namespace detail {
// Rows in whole groups of eight; the caller finishes the remainder.
// Return the number of rows done.
std::size_t DenseRowsAvx2(const float* w, const float* bias, std::size_t rows, std::size_t cols,
                          const float* x, float* out);
std::size_t GateRowsAvx2(const float* w, const float* u, const float* b, const float* c,
                         std::size_t rows, std::size_t cols, const float* x, const float* h,
                         float* out);
}  // namespace detail

}  // namespace morvelt::dsp
