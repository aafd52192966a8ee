/*
 * Converts the row-major coefficient set into the panel form the kernels read, splitting each GRU
 * matrix into its gate rows and its candidate rows.
 */
#include "dsp/band_gain_panels.h"

#include <algorithm>
#include <iterator>

namespace morvelt::dsp {

void PackBandGainPanels(const BandGainWeights<513, 128>& w, BandGainPanelWeights& out) {
    constexpr std::size_t H = BandGainPanelWeights::kHidden;
    constexpr std::size_t B = BandGainPanelWeights::kBins;
    PackPanels(&w.inputWeights[0][0], H, B, out.input);
    std::copy(std::begin(w.inputBias), std::end(w.inputBias), out.inputBias);
    for (std::size_t l = 0; l < BandGainPanelWeights::kRecurrentLayers; ++l) {
        const auto& src = w.layers[l];
        auto& dst = out.layers[l];
        PackPanels(&src.inputWeights[0][0], 2 * H, H, dst.gateInput);
        PackPanels(&src.recurrentWeights[0][0], 2 * H, H, dst.gateRecurrent);
        // Row 2 * H = 256 is where the candidate starts. It is packed apart from the gates because
        // the reset gate later scales its recurrent sum alone.
        PackPanels(&src.inputWeights[2 * H][0], H, H, dst.candidateInput);
        PackPanels(&src.recurrentWeights[2 * H][0], H, H, dst.candidateRecurrent);
        // GatePanels starts each row from a single bias, so the two are added here.
        for (std::size_t r = 0; r < 2 * H; ++r)
            dst.gateBias[r] = src.inputBias[r] + src.recurrentBias[r];
        std::copy(src.inputBias + 2 * H, src.inputBias + 3 * H, dst.candidateInputBias);
        std::copy(src.recurrentBias + 2 * H, src.recurrentBias + 3 * H, dst.candidateRecurrentBias);
    }
    PackPanels(&w.outputWeights[0][0], B, H, out.output);
    // DensePanels reads whole panels of bias: 513 bins take 544 entries, and the last 31 stay
    // zero.
    std::fill(std::begin(out.outputBias), std::end(out.outputBias), 0.0f);
    std::copy(std::begin(w.outputBias), std::end(w.outputBias), out.outputBias);
    out.gainFloorDb = w.gainFloorDb;
}

}  // namespace morvelt::dsp
