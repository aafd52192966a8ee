#pragma once

// The free alternative for comparison: WebRTC's noise suppression at its
// highest level (libwebrtc-audio-processing 0.3).
//
// It cannot run as a shadow filter, so its effect is split afterwards: the
// output is delay-aligned to the input, both are taken into a short-time
// spectrum (512-point sqrt-Hann, hop 256), the complex gain per bin and frame
// G = Y X* / |X|^2 is applied to the voice's and to the bleed's spectra, and
// both are resynthesised. Where the suppressor acts as a time-varying gain per
// band (which is what it is) this reproduces its effect on each component.

#include "bleed_metrics.h"

namespace morvelt::tools::bleedeval {

// Processes voice + bleed; false when the library refuses the rate.
bool RunWebRtcNoiseSuppression(const std::vector<float>& voice, const std::vector<float>& bleed, int rate,
                               Separated& out, int* delaySamples = nullptr);

}  // namespace morvelt::tools::bleedeval
