#pragma once

// The band-gain network's coefficients in the form its kernels read
// (dsp/band_gain_kernels.h): every matrix cut into panels of 32 rows stored
// column by column, the biases padded to whole panels. Made once from a
// BandGainWeights when a model is loaded and read-only after that, so every
// instance can share one copy.

#include "dsp/band_gain_kernels.h"
#include "dsp/band_gain_weights.h"

#include <cstddef>

namespace morvelt::dsp {

struct BandGainPanelWeights {
    static constexpr std::size_t kBins = 513;
    static constexpr std::size_t kHidden = 128;
    static constexpr std::size_t kRecurrentLayers = 2;

    // One GRU layer: the reset and update gates (rows 0..255 of the blob's
    // matrices) share one sum per row, from b + c; the candidate's input and
    // recurrent parts (rows 256..383) are two sums from their own biases.
    struct Layer {
        alignas(64) float gateInput[PanelFloats(2 * kHidden, kHidden)];
        alignas(64) float gateRecurrent[PanelFloats(2 * kHidden, kHidden)];
        alignas(64) float candidateInput[PanelFloats(kHidden, kHidden)];
        alignas(64) float candidateRecurrent[PanelFloats(kHidden, kHidden)];
        float gateBias[2 * kHidden];  // b[r] + c[r], rounded once
        float candidateInputBias[kHidden];
        float candidateRecurrentBias[kHidden];
    };

    alignas(64) float input[PanelFloats(kHidden, kBins)];
    float inputBias[kHidden];
    Layer layers[kRecurrentLayers];
    alignas(64) float output[PanelFloats(kBins, kHidden)];
    float outputBias[PanelRowsFor(kBins)];  // zeros past kBins
    float gainFloorDb = -40.0f;
};

// Fills `out` from `w` (not on the audio thread: it walks 1.3 MB).
void PackBandGainPanels(const BandGainWeights<513, 128>& w, BandGainPanelWeights& out);

}  // namespace morvelt::dsp
