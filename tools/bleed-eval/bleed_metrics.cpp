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
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto w = std::make_unique<Weights>();
    const auto s = dsp::bandgainio::readMemory<1024, 128, 513, 128>(bytes.data(), bytes.size(), *w);
    if (status) *status = s;
    if (s != dsp::bandgainio::Status::Ok) return nullptr;
    return w;
}

Separated RunShadowReducer(const Weights& weights, float amount, const std::vector<float>& voice,
                           const std::vector<float>& bleed) {
    auto reducer = std::make_unique<dsp::BleedReducer>();
    reducer->InstallWeights(&weights);
    reducer->SetChannelCounts(2, 1);
    reducer->SetAmount(amount);
    const std::size_t n = std::min(voice.size(), bleed.size());
    Separated out;
    out.voice.resize(n);
    out.bleed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float in[2] = {voice[i] + bleed[i], voice[i]};
        float y[2];
        reducer->ProcessFrame(in, y);
        out.voice[i] = y[1];
        out.bleed[i] = y[0] - y[1];
    }
    return out;
}

namespace {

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
    for (std::size_t s = skip; s + kActivityFrame <= n; s += kActivityFrame)
        frameEnergy.push_back(Energy(voiceIn, s, s + kActivityFrame));
    const double loudest = frameEnergy.empty() ? 0.0 : *std::max_element(frameEnergy.begin(), frameEnergy.end());
    const double threshold = loudest * std::pow(10.0, -kVoiceActiveRangeDb / 10.0);
    double voiceActiveIn = 0, voiceActiveOut = 0;
    for (std::size_t f = 0; f < frameEnergy.size(); ++f) {
        if (loudest <= 0 || frameEnergy[f] < threshold) continue;
        const std::size_t s = skip + f * kActivityFrame;
        voiceActiveIn += frameEnergy[f];
        voiceActiveOut += Energy(out.voice, s, s + kActivityFrame);
    }

    const double vIn = Energy(voiceIn, skip, n), bIn = Energy(bleedIn, skip, n);
    const double vOut = Energy(out.voice, skip, n), bOut = Energy(out.bleed, skip, n);
    m.bleedAttenuationDb = Db(bIn, bOut);
    m.voiceLossDb = Db(voiceActiveIn, voiceActiveOut);
    m.sirInDb = Db(vIn, bIn);
    m.sirOutDb = Db(vOut, bOut);
    return m;
}

}  // namespace morvelt::tools::bleedeval
