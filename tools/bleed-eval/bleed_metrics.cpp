/*
 * Loads mono signals and weight blobs, runs a mixture through the reducer and turns the result
 * into energy ratios in dB. RunShadowReducer and RunShadowFilter share one sample loop, RunShadow,
 * and differ only in the callback run ahead of each frame: empty for the network, a replacement
 * hop for cuts supplied by the caller. The Separated they return goes to Measure with the same
 * voice and bleed inputs, since the ratios compare output with input sample range by sample range.
 */
#include "bleed_metrics.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace morvelt::tools::bleedeval {

bool ReadMono(const std::string& path, Signal& out, std::string* error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        if (error) *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    // sf_readf_float counts frames, not single values, so the buffer needs frames x channels
    // floats while the check below compares frames: 1000 stereo frames fill 2000 floats and return
    // 1000.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    if (got != info.frames) {
        if (error) *error = path + ": short read";
        return false;
    }
    out.rate = info.samplerate;
    out.samples.resize(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = interleaved[i * static_cast<std::size_t>(info.channels)];
    return true;
}

std::unique_ptr<Weights> LoadBlobFile(const std::string& path, dsp::bandgainio::Status* status) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves `bytes` empty, so it is reported through readMemory's
    // status like a bad blob.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto w = std::make_unique<Weights>();
    const auto s = dsp::bandgainio::readMemory<1024, 128, 513, 128>(bytes.data(), bytes.size(), *w);
    if (status) *status = s;
    if (s != dsp::bandgainio::Status::Ok) return nullptr;
    return w;
}

namespace {

// Voice + bleed on channel 0 (analysed and filtered), the voice alone on
// channel 1 (filtered by the same filters). `beforeFrame` runs ahead of every
// frame.
template <class BeforeFrame>
Separated RunShadow(dsp::BleedReducer& reducer, const std::vector<float>& voice, const std::vector<float>& bleed,
                    BeforeFrame beforeFrame) {
    reducer.SetChannelCounts(2, 1);
    const std::size_t n = std::min(voice.size(), bleed.size());
    Separated out;
    out.voice.resize(n);
    out.bleed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        beforeFrame();
        const float in[2] = {voice[i] + bleed[i], voice[i]};
        float y[2];
        reducer.ProcessFrame(in, y);
        out.voice[i] = y[1];
        out.bleed[i] = y[0] - y[1];
    }
    return out;
}

// The reducer's hop (dsp::BleedReducer::AnalyseHop) with the network's step
// replaced by `cuts`: the same counters, features (its own), scaling and
// clamping (its own), design and fade start, in the same order, so that cuts
// equal to the network's give the same bits.
void HopWithCuts(dsp::BleedReducer& r, const CutSource& cuts, float floorDb) {
    using R = dsp::BleedReducer;
    // Taken before the increment, so the first hop is number 0.
    const std::size_t hop = r.hopCount;
    ++r.hopCount;
    // Must be cleared here: ProcessFrame follows in the same iteration and would otherwise find
    // the hop still due and run the network's.
    r.samplesSinceHop = 0;
    r.HopFeatures();
    cuts(hop, r, r.gainsDb);
    r.LogMagnitudeFromCuts(floorDb);
    // The old filter is saved before the new design replaces it; it is what the cross-fade starts
    // from.
    if (r.firReady) std::copy(std::begin(r.currentFir), std::end(r.currentFir), r.previousFir);
    r.MinimumPhaseFir();
    // The first hop has no older filter, so both ends of the fade get the same one.
    if (!r.firReady) {
        std::copy(std::begin(r.currentFir), std::end(r.currentFir), r.previousFir);
        r.firReady = true;
    }
    r.crossfadePos = 0;
}

}  // namespace

Separated RunShadowReducer(const Weights& weights, float amount, const std::vector<float>& voice,
                           const std::vector<float>& bleed) {
    auto reducer = std::make_unique<dsp::BleedReducer>();
    reducer->InstallWeights(&weights);
    reducer->SetAmount(amount);
    return RunShadow(*reducer, voice, bleed, [] {});
}

std::size_t HopsFor(std::size_t samples) {
    using R = dsp::BleedReducer;
    // Rounds up, as a hop runs once a further sample arrives after the full frame: 1024 samples
    // give 0 hops, 1025 to 1152 give 1, 1153 gives 2. The comparison keeps the unsigned
    // subtraction from wrapping.
    return samples > R::kFrameSize ? (samples - R::kFrameSize + R::kHopSize - 1) / R::kHopSize : 0;
}

Separated RunShadowFilter(const CutSource& cuts, float floorDb, float amount, const std::vector<float>& voice,
                          const std::vector<float>& bleed) {
    using R = dsp::BleedReducer;
    auto reducer = std::make_unique<R>();
    reducer->SetAmount(amount);
    R& r = *reducer;
    // The reducer would run its own hop at the top of the frame; ours runs in
    // its place, after which ProcessFrame sees no hop due.
    return RunShadow(r, voice, bleed, [&] {
        if (r.monoFill == R::kFrameSize && r.samplesSinceHop >= R::kHopSize) HopWithCuts(r, cuts, floorDb);
    });
}

namespace {

// The tiny offsets keep silence finite: 0 over 0 gives 0 dB.
double Db(double num, double den) {
    return 10.0 * std::log10((num + 1e-30) / (den + 1e-30));
}

double Energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

}  // namespace

Metrics Measure(const std::vector<float>& voiceIn, const std::vector<float>& bleedIn,
                const Separated& out, std::size_t skip) {
    const std::size_t n = std::min({voiceIn.size(), bleedIn.size(), out.voice.size(), out.bleed.size()});
    Metrics m;
    if (n <= skip) return m;

    // Voice-active frames decide where voice loss is counted.
    std::vector<double> frameEnergy;
    // Whole frames only; a shorter tail is left out of the voice loss but still counts in the
    // other ratios.
    for (std::size_t s = skip; s + kActivityFrame <= n; s += kActivityFrame)
        frameEnergy.push_back(Energy(voiceIn, s, s + kActivityFrame));
    const double loudest = frameEnergy.empty() ? 0.0 : *std::max_element(frameEnergy.begin(), frameEnergy.end());
    // 30 dB below the loudest frame is a factor of 0.001 in energy.
    const double threshold = loudest * std::pow(10.0, -kVoiceActiveRangeDb / 10.0);
    double voiceActiveIn = 0, voiceActiveOut = 0;
    for (std::size_t f = 0; f < frameEnergy.size(); ++f) {
        // With a silent voice the threshold is 0 and every frame would pass; skipping them leaves
        // both sums 0 and the loss at 0 dB.
        if (loudest <= 0 || frameEnergy[f] < threshold) continue;
        const std::size_t s = skip + f * kActivityFrame;
        voiceActiveIn += frameEnergy[f];
        voiceActiveOut += Energy(out.voice, s, s + kActivityFrame);
    }

    const double vIn = Energy(voiceIn, skip, n), bIn = Energy(bleedIn, skip, n);
    const double vOut = Energy(out.voice, skip, n), bOut = Energy(out.bleed, skip, n);
    // Input over output, so a reduction is positive: bleed energy falling from 1 to 0.01 reads 20
    // dB.
    m.bleedAttenuationDb = Db(bIn, bOut);
    m.voiceLossDb = Db(voiceActiveIn, voiceActiveOut);
    m.sirInDb = Db(vIn, bIn);
    m.sirOutDb = Db(vOut, bOut);
    return m;
}

}  // namespace morvelt::tools::bleedeval
