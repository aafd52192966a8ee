// The band-gain network step of BleedReducer: dense tanh input layer, two GRU
// layers, dense sigmoid output layer scaled by the gain floor.

#include "dsp/band_gain_kernels.h"
#include "dsp/bleed_reducer.h"
#include "dsp/vector_math.h"

#include <algorithm>
#include <cmath>

namespace morvelt::dsp {

void BleedReducer::InstallWeights(const Weights* w) {
    std::shared_ptr<BandGainPanelWeights> own;
    if (w != nullptr) {
        own = std::make_shared<BandGainPanelWeights>();
        PackBandGainPanels(*w, *own);
    }
    weights = w;
    panels = own.get();
    ownPanels = std::move(own);
}

void BleedReducer::InstallWeights(const Weights* w, const BandGainPanelWeights* sharedPanels) {
    if (w != nullptr && sharedPanels == nullptr) {
        InstallWeights(w);
        return;
    }
    weights = w;
    panels = w != nullptr ? sharedPanels : nullptr;
    ownPanels.reset();
}

void BleedReducer::FillHiddenState(float* state, float value) {
    std::fill(state, state + kHidden, value);
}

bool BleedReducer::InferBandGains(const float* featuresIn, float* gainsDbOut) {
    if (weights == nullptr || panels == nullptr) return false;
    const BandGainPanelWeights& w = *panels;
    const BandGainKernel kernel = simdPath;

    DensePanels(kernel, w.input, w.inputBias, kHidden, kBins, featuresIn, inputActivations);
    vmath::Tanh(kernel, inputActivations, kHidden);

    StepGruLayer(inputActivations, w.layers[0], hidden1);
    StepGruLayer(hidden1, w.layers[1], hidden2);

    DensePanels(kernel, w.output, w.outputBias, kBins, kHidden, hidden2, gainsDbOut);
    vmath::ScaledSigmoid(kernel, gainsDbOut, gainsDbOut, kBins, w.gainFloorDb);
    return true;
}

void BleedReducer::StepGruLayer(const float* input, const BandGainPanelWeights::Layer& layer,
                                float* state) {
    constexpr std::size_t H = kHidden;
    const BandGainKernel kernel = simdPath;

    // First pass: every gate from the old state. The reset and update gates
    // are one 256-row sum, landing in resetGate and updateGate side by side.
    static_assert(sizeof(resetGate) == H * sizeof(float));
    float gates[2 * H];
    GatePanels(kernel, layer.gateInput, layer.gateRecurrent, layer.gateBias, 2 * H, H, input, state,
               gates);
    DensePanels(kernel, layer.candidateInput, layer.candidateInputBias, H, H, input, candidateInput);
    DensePanels(kernel, layer.candidateRecurrent, layer.candidateRecurrentBias, H, H, state,
                candidateRecurrent);
    vmath::ScaledSigmoid(kernel, gates, resetGate, H, 1.0f);
    vmath::ScaledSigmoid(kernel, gates + H, updateGate, H, 1.0f);

    // Second pass: the reset gate scales the whole recurrent part of the
    // candidate, its bias included.
    float candidate[H];
    for (std::size_t j = 0; j < H; ++j)
        candidate[j] = resetGate[j] * candidateRecurrent[j] + candidateInput[j];
    vmath::Tanh(kernel, candidate, H);
    for (std::size_t j = 0; j < H; ++j)
        state[j] = candidate[j] * (1.0f - updateGate[j]) + updateGate[j] * state[j];
}

}  // namespace morvelt::dsp
