#pragma once

// Matrix-vector kernels of the band-gain network.
//
// The weights are read from a panel copy made once when a model is loaded:
// the rows are cut into panels of kPanelRows, and within a panel the column
// values of all its rows lie side by side, columns in ascending order. A
// kernel then loads whole columns of a panel straight into SIMD lanes (one
// lane per row) and streams through memory in order, with no transposes and
// no row strides that meet in the same L1 sets.
//
// Every output row is still one running sum that starts from its bias and
// adds its terms in ascending column order, each product rounded before it is
// added (the kernels keep multiplies and adds apart), so every path gives the
// same bits as the plain serial sum of the row.

#include <cstddef>

namespace morvelt::dsp {

enum class BandGainKernel : int {
    Sse2 = 0,  // the x86-64 baseline, and the portable fall-back elsewhere
    Avx2 = 1,  // 256-bit; taken on CPUs that have AVX2 and FMA
};

// Whether this CPU (and its operating system) can run the kernel path.
bool BandGainKernelAvailable(BandGainKernel kernel);

// The fastest available path.
BandGainKernel FastestBandGainKernel();

// Rows per panel, and the floats a rows x cols matrix takes as panels (rows
// rounded up to whole panels; the padding rows hold zeros).
inline constexpr std::size_t kPanelRows = 32;
constexpr std::size_t PanelRowsFor(std::size_t rows) {
    return (rows + kPanelRows - 1) / kPanelRows * kPanelRows;
}
constexpr std::size_t PanelFloats(std::size_t rows, std::size_t cols) {
    return PanelRowsFor(rows) * cols;
}

// Copies row-major w (rows x cols) into its panel form, PanelFloats(rows,
// cols) floats: element (r, k) goes to panels[(r / 32) * 32 cols + 32 k + r % 32].
void PackPanels(const float* w, std::size_t rows, std::size_t cols, float* panels);

// out[r] = bias[r] + w[r][0] x[0] + w[r][1] x[1] + ... + w[r][cols-1] x[cols-1],
// added left to right, for r below rows; w in panel form. bias holds
// PanelRowsFor(rows) entries (the padding ones are read, not used).
void DensePanels(BandGainKernel kernel, const float* w, const float* bias, std::size_t rows,
                 std::size_t cols, const float* x, float* out);

// out[r] = bias[r] + (w[r][0] x[0] + u[r][0] h[0]) + (w[r][1] x[1] + u[r][1] h[1]) + ...,
// added left to right; w and u in panel form. This is the pre-activation of a
// GRU gate whose input and recurrent parts share one sum (bias = b + c).
void GatePanels(BandGainKernel kernel, const float* w, const float* u, const float* bias,
                std::size_t rows, std::size_t cols, const float* x, const float* h, float* out);

namespace detail {
// Whole panels only, written to out in full (PanelRowsFor(rows) values).
void DensePanelsAvx2(const float* w, const float* bias, std::size_t panels, std::size_t cols,
                     const float* x, float* out);
void GatePanelsAvx2(const float* w, const float* u, const float* bias, std::size_t panels,
                    std::size_t cols, const float* x, const float* h, float* out);
}  // namespace detail

}  // namespace morvelt::dsp
