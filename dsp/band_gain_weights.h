#pragma once

#include <cstddef>

namespace morvelt::dsp {

// The coefficient set of the de-bleed network: a dense input layer of Hidden
// tanh units over Bins log-power features, two stacked GRU layers of Hidden
// units, and a dense output layer of Bins sigmoid units scaled by the gain
// floor. The arrays are laid out exactly as in the band-gain weight blob, so
// the reader fills each one with a single read straight into its place.
//
// Blob format (little-endian), 1,320,484 bytes for BandGainWeights<513,128>:
//
//   offset     bytes    type            field
//   0          4        "MVBG" as u32   magic 0x4742564D (bytes M, V, B, G)
//   4          4        i32             version, 1
//   8          4        i32             frameSize, 1024
//   12         4        i32             hopSize, 128
//   16         4        i32             bins, 513
//   20         4        i32             hiddenSize, 128
//   24         4        i32             recurrentLayers, 2
//   28         4        f32             gainFloorDb, finite and below 0
//   32         262,656  f32[128][513]   input dense weights (row j = unit j)
//   262,688    512      f32[128]        input dense bias
//   263,200    196,608  f32[384][128]   GRU layer 1 input weights
//   459,808    196,608  f32[384][128]   GRU layer 1 recurrent weights
//   656,416    1,536    f32[384]        GRU layer 1 input bias
//   657,952    1,536    f32[384]        GRU layer 1 recurrent bias
//   659,488    196,608  f32[384][128]   GRU layer 2 input weights
//   856,096    196,608  f32[384][128]   GRU layer 2 recurrent weights
//   1,052,704  1,536    f32[384]        GRU layer 2 input bias
//   1,054,240  1,536    f32[384]        GRU layer 2 recurrent bias
//   1,055,776  262,656  f32[513][128]   output dense weights (row i = bin i)
//   1,318,432  2,052    f32[513]        output dense bias
//   1,320,484                           end; any further bytes are ignored
//
// Matrices are row-major with one row per output unit. The 384 rows (and
// bias entries) of a GRU layer are three gates of 128: reset (0..127), update
// (128..255), candidate (256..383).
template <std::size_t Hidden>
struct GruLayerWeights {
    float inputWeights[3 * Hidden][Hidden];
    float recurrentWeights[3 * Hidden][Hidden];
    float inputBias[3 * Hidden];
    float recurrentBias[3 * Hidden];
};

template <std::size_t Bins, std::size_t Hidden>
struct BandGainWeights {
    static constexpr std::size_t kBins = Bins;
    static constexpr std::size_t kHidden = Hidden;
    static constexpr std::size_t kRecurrentLayers = 2;
    // Every float of the twelve coefficient arrays (gainFloorDb excluded).
    static constexpr std::size_t kCoefficientCount =
        2 * Hidden * Bins + Hidden + Bins + kRecurrentLayers * (6 * Hidden * Hidden + 6 * Hidden);

    float inputWeights[Hidden][Bins];
    float inputBias[Hidden];
    GruLayerWeights<Hidden> layers[kRecurrentLayers];
    float outputWeights[Bins][Hidden];
    float outputBias[Bins];
    // The deepest cut in dB that the network can ask for (below 0).
    float gainFloorDb;
};

static_assert(BandGainWeights<513, 128>::kCoefficientCount == 330113);
static_assert(sizeof(BandGainWeights<513, 128>) == 330114 * sizeof(float),
              "the coefficient set must be the blob's arrays with no padding");

// Calls f(pointer, count) for each of the twelve coefficient arrays in blob
// order. W may be const, and the pointers follow its constness.
template <typename W, typename F>
void ForEachCoefficientArray(W& w, F&& f) {
    constexpr std::size_t bins = W::kBins;
    constexpr std::size_t hidden = W::kHidden;
    f(&w.inputWeights[0][0], hidden * bins);
    f(&w.inputBias[0], hidden);
    for (auto& layer : w.layers) {
        f(&layer.inputWeights[0][0], 3 * hidden * hidden);
        f(&layer.recurrentWeights[0][0], 3 * hidden * hidden);
        f(&layer.inputBias[0], 3 * hidden);
        f(&layer.recurrentBias[0], 3 * hidden);
    }
    f(&w.outputWeights[0][0], bins * hidden);
    f(&w.outputBias[0], bins);
}

}  // namespace morvelt::dsp
