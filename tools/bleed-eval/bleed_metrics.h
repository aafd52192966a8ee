#pragma once

// Measuring what de-bleed does to a mixture whose voice and bleed are known
// apart.
//
// The reducer runs as a shadow filter: channel 0 is the mixture, analysed and
// filtered; channel 1 is the voice alone, filtered by the very same filters
// (SetChannelCounts(2, 1)). Channel 1's output is then the filtered voice, and
// the filtered bleed is channel 0 minus channel 1, exactly.

#include "dsp/bleed_reducer.h"
#include "dsp/bandgainio.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt::tools::bleedeval {

using Weights = dsp::BandGainWeights<513, 128>;

struct Signal {
    std::vector<float> samples;
    int rate = 0;
};

// A mono sound file (the first channel of a multi-channel one); false with
// `error` set when it cannot be read.
bool ReadMono(const std::string& path, Signal& out, std::string* error = nullptr);

// Reads a band-gain blob file into a new coefficient set; null with `status`
// set when the file is missing or the blob is invalid.
std::unique_ptr<Weights> LoadBlobFile(const std::string& path, dsp::bandgainio::Status* status);

// The two components of a processed mixture.
struct Separated {
    std::vector<float> voice;
    std::vector<float> bleed;
};

// Runs a fresh BleedReducer with the given weights and amount on voice + bleed
// as a shadow filter. The amount is set from the first sample (no warm-up
// ramp); measurements skip the start instead.
Separated RunShadowReducer(const Weights& weights, float amount, const std::vector<float>& voice,
                           const std::vector<float>& bleed);

// The same shadow filter with the network's step replaced: at every analysis
// hop `cuts` decides the 513 cuts in dB (hop 0 is the first after the reset,
// run before sample 1024, hop h before sample 1024 + 128 h; the reducer's
// `features` already hold that hop's features when it is called). Everything
// else is the reducer's own: the cuts are scaled by `amount` and clamped to
// `floorDb` exactly as the network's are, then the minimum-phase design, the
// 512-tap filtering and the 128-frame cross-fade. This is how a mask that is
// not the network's (an oracle made from the known voice and bleed) is heard
// through the very filter the plug-in uses.
using CutSource = std::function<void(std::size_t hop, const dsp::BleedReducer& reducer, float* cutsDb)>;

Separated RunShadowFilter(const CutSource& cuts, float floorDb, float amount, const std::vector<float>& voice,
                          const std::vector<float>& bleed);

// Analysis hops the reducer runs over `samples` samples from a reset.
std::size_t HopsFor(std::size_t samples);

struct Metrics {
    double bleedAttenuationDb = 0;  // bleed energy in over bleed energy out
    double voiceLossDb = 0;         // voice energy in over out, voice-active frames only
    double sirInDb = 0;             // voice over bleed energy, input
    double sirOutDb = 0;            // voice over bleed energy, output
    double SirImprovementDb() const { return sirOutDb - sirInDb; }
};

// Frames of this many samples decide voice activity: a frame is voice-active
// when its voice energy is within kVoiceActiveRangeDb of the loudest frame.
inline constexpr std::size_t kActivityFrame = 1024;
inline constexpr double kVoiceActiveRangeDb = 30.0;

// Energies from sample `skip` on (the reducer's analysis needs 1024 samples
// before its first filter and some hops for its recurrent state to settle).
Metrics Measure(const std::vector<float>& voiceIn, const std::vector<float>& bleedIn,
                const Separated& out, std::size_t skip);

}  // namespace morvelt::tools::bleedeval
