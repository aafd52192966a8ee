// The band-gain network step of BleedReducer: dense tanh input layer, two GRU
// layers, dense sigmoid output layer scaled by the gain floor.

#include "dsp/band_gain_kernels.h"
#include "dsp/bleed_reducer.h"

#include <algorithm>
#include <cmath>

namespace morvelt::dsp {

namespace {

// For a strongly negative v the exponential overflows to infinity and the result is 0, not NaN.
inline float Sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

}  // namespace

void BleedReducer::FillHiddenState(float* state, float value) {
    std::fill(state, state + kHidden, value);
}

// Runs one time step. hidden1 and hidden2 carry over between calls, so frames must come in order.
// Without weights it returns false and leaves the output and the hidden states untouched.
bool BleedReducer::InferBandGains(const float* featuresIn, float* gainsDbOut) {
    if (weights == nullptr) return false;
    const Weights& w = *weights;
    const BandGainKernel kernel = FastestBandGainKernel();

    DenseRows(kernel, &w.inputWeights[0][0], w.inputBias, kHidden, kBins, featuresIn,
              inputActivations);
    for (float& a : inputActivations) a = std::tanh(a);

    // Layer order matters: the second layer reads hidden1 after the first has updated it in this
    // same step.
    for (std::size_t layer = 0; layer < Weights::kRecurrentLayers; ++layer) {
        const auto& l = w.layers[layer];
        StepGruLayer(layer == 0 ? inputActivations : hidden1, &l.inputWeights[0][0],
                     &l.recurrentWeights[0][0], l.inputBias, l.recurrentBias,
                     layer == 0 ? hidden1 : hidden2);
    }

    DenseRows(kernel, &w.outputWeights[0][0], w.outputBias, kBins, kHidden, hidden2, gainsDbOut);
    // The buffer held the raw sums until now. A sigmoid of 0 means 0 dB and 1 means the full
    // floor; with a floor of -30, a raw sum of 0 gives -15 dB.
    for (std::size_t i = 0; i < kBins; ++i) gainsDbOut[i] = Sigmoid(gainsDbOut[i]) * w.gainFloorDb;
    return true;
}

// Updates state in place, so input must be a different array.
void BleedReducer::StepGruLayer(const float* input, const float* layerInputWeights,
                                const float* layerRecurrentWeights, const float* layerInputBias,
                                const float* layerRecurrentBias, float* state) {
    constexpr std::size_t H = kHidden;
    const BandGainKernel kernel = FastestBandGainKernel();
    const float* W = layerInputWeights;
    const float* U = layerRecurrentWeights;
    const float* b = layerInputBias;
    const float* c = layerRecurrentBias;

    // First pass: every gate from the old state.
    GateRows(kernel, W, U, b, c, H, H, input, state, resetGate);
    // Each gate owns H rows, so the next gate's weights start H * H floats further on and its
    // biases H further on.
    GateRows(kernel, W + H * H, U + H * H, b + H, c + H, H, H, input, state, updateGate);
    // The candidate's two halves stay separate because the reset gate scales only the recurrent
    // one.
    DenseRows(kernel, W + 2 * H * H, b + 2 * H, H, H, input, candidateInput);
    DenseRows(kernel, U + 2 * H * H, c + 2 * H, H, H, state, candidateRecurrent);
    for (std::size_t j = 0; j < H; ++j) {
        resetGate[j] = Sigmoid(resetGate[j]);
        updateGate[j] = Sigmoid(updateGate[j]);
    }

    // Second pass: the reset gate scales the whole recurrent part of the
    // candidate, its bias included.
    for (std::size_t j = 0; j < H; ++j) {
        const float n = std::tanh(resetGate[j] * candidateRecurrent[j] + candidateInput[j]);
        // An update gate near 1 keeps the old state: with gate 0.75, old state 0.4 and n = -0.2
        // the result is -0.05 + 0.3 = 0.25.
        state[j] = n * (1.0f - updateGate[j]) + updateGate[j] * state[j];
    }
}

}  // namespace morvelt::dsp
