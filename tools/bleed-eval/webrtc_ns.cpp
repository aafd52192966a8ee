/*
 * Adds a voice and a bleed signal, runs the sum through WebRTC's suppressor and works out what
 * that did to the two parts separately. Suppress filters the mix in short blocks, FindDelay
 * measures how late the result is, and the shifted result is compared with the mix bin by bin. The
 * resulting gains are applied to the spectra of voice and bleed, which Synthesise turns back into
 * signals. Analyse and Synthesise must share window, hop and frame count, or the overlapping
 * frames no longer add up.
 */
#include "webrtc_ns.h"

#include "dsp/fft.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace morvelt::tools::bleedeval {

namespace {

constexpr std::size_t kN = 512;
constexpr std::size_t kHop = 256;
constexpr std::size_t kBins = kN / 2 + 1;
constexpr int kMaxDelay = 2048;

bool Suppress(const std::vector<float>& x, int rate, std::vector<float>& y) {
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    if (!apm) return false;
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh);
    apm->noise_suppression()->Enable(true);
    // The library takes 10 ms blocks: 480 samples at 48000 Hz, 441 at 44100 Hz.
    const std::size_t chunk = static_cast<std::size_t>(rate / 100);
    const webrtc::StreamConfig config(rate, 1);
    y.assign(x.size(), 0.0f);
    std::vector<float> in(chunk), out(chunk);
    for (std::size_t pos = 0; pos < x.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, x.size() - pos);
        // Clears what the previous block left, so that a short last block is padded with silence.
        // With 1000 samples at 48000 Hz the blocks hold 480, 480 and 40 samples; the last gets 440
        // zeros and 40 samples are copied back.
        std::fill(in.begin(), in.end(), 0.0f);
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(pos), x.begin() + static_cast<std::ptrdiff_t>(pos + n),
                  in.begin());
        const float* src[1] = {in.data()};
        float* dst[1] = {out.data()};
        if (apm->ProcessStream(src, config, config, dst) != webrtc::AudioProcessing::kNoError) return false;
        std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n),
                  y.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    return true;
}

// The lag (0..kMaxDelay) at which y best matches x.
int FindDelay(const std::vector<float>& x, const std::vector<float>& y) {
    // Tries each lag by brute force and keeps the largest plain correlation, without normalising
    // for the shrinking overlap. y must be at least as long as x. The step of 2 in the inner loop
    // halves the work.
    const std::size_t n = x.size();
    int best = 0;
    double bestCorr = -1e300;
    for (int d = 0; d <= kMaxDelay && static_cast<std::size_t>(d) < n; ++d) {
        double c = 0;
        for (std::size_t i = 0; i + static_cast<std::size_t>(d) < n; i += 2)
            c += static_cast<double>(x[i]) * y[i + static_cast<std::size_t>(d)];
        // Strictly greater, so equal scores keep the smaller lag, and silence gives 0. The very
        // low start value lets lag 0 win even with a negative score.
        if (c > bestCorr) {
            bestCorr = c;
            best = d;
        }
    }
    return best;
}

using Spectrum = std::vector<std::complex<float>>;  // frames x kBins

// Frame f covers samples f * 256 to f * 256 + 511; positions past the end of x read as zero, so
// the last frames need no special case.
Spectrum Analyse(const std::vector<float>& x, std::size_t frames, const float* window, dsp::Fft<kN>& fft) {
    Spectrum s(frames * kBins);
    float frame[kN], re[kBins], im[kBins];
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < kN; ++i) {
            const std::size_t at = f * kHop + i;
            frame[i] = (at < x.size() ? x[at] : 0.0f) * window[i];
        }
        fft.ForwardReal(frame, re, im);
        for (std::size_t k = 0; k < kBins; ++k) s[f * kBins + k] = {re[k], im[k]};
    }
    return s;
}

std::vector<float> Synthesise(const Spectrum& s, std::size_t frames, std::size_t length, const float* window,
                              dsp::Fft<kN>& fft) {
    // The last frame ends at frames * kHop + 256, so this size holds every overlap-add without a
    // bounds check; the surplus is cut off at the end.
    std::vector<float> y(frames * kHop + kN, 0.0f);
    float frame[kN], re[kBins], im[kBins];
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t k = 0; k < kBins; ++k) {
            re[k] = s[f * kBins + k].real();
            im[k] = s[f * kBins + k].imag();
        }
        fft.InverseReal(re, im, frame);
        for (std::size_t i = 0; i < kN; ++i) y[f * kHop + i] += frame[i] * window[i];
    }
    y.resize(length);
    return y;
}

}  // namespace

bool RunWebRtcNoiseSuppression(const std::vector<float>& voice, const std::vector<float>& bleed, int rate,
                               Separated& out, int* delaySamples) {
    // The longer input is cut to the shorter one, and n is the length of both results.
    const std::size_t n = std::min(voice.size(), bleed.size());
    std::vector<float> mix(n);
    for (std::size_t i = 0; i < n; ++i) mix[i] = voice[i] + bleed[i];
    std::vector<float> processed;
    if (!Suppress(mix, rate, processed)) return false;
    const int delay = FindDelay(mix, processed);
    if (delaySamples) *delaySamples = delay;
    // Shifts the output back by the delay. The last `delay` samples have no counterpart and stay
    // zero.
    std::vector<float> aligned(n, 0.0f);
    for (std::size_t i = 0; i + static_cast<std::size_t>(delay) < n; ++i)
        aligned[i] = processed[i + static_cast<std::size_t>(delay)];

    // sqrt of a periodic Hann: analysis times synthesis window is a Hann,
    // which sums to 1 at half overlap.
    float window[kN];
    for (std::size_t i = 0; i < kN; ++i)
        window[i] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kN)));
    auto fft = std::make_unique<dsp::Fft<kN>>();
    // Enough frames for the tail to be covered twice: 1000 samples give 1512 / 256 = 5 frames,
    // starting at 0 to 1024. Even n = 0 gives 2 frames, so the mean below does not divide by zero.
    const std::size_t frames = (n + kN) / kHop;
    const Spectrum X = Analyse(mix, frames, window, *fft);
    const Spectrum Y = Analyse(aligned, frames, window, *fft);
    Spectrum V = Analyse(voice, frames, window, *fft);
    Spectrum B = Analyse(bleed, frames, window, *fft);
    double meanPower = 0;
    for (const auto& c : X) meanPower += std::norm(c);
    meanPower /= static_cast<double>(X.size());
    // Keeps the division finite in empty bins. It scales with the signal, 90 dB below the mean bin
    // power, and the tiny constant covers a fully silent mix, where the gain becomes 0.
    const float eps = static_cast<float>(meanPower * 1e-9 + 1e-30);
    for (std::size_t i = 0; i < X.size(); ++i) {
        // The transform is linear, so for inputs of equal length V + B = X, and the two scaled
        // spectra add up to g X, which is close to Y wherever X is well above eps.
        const std::complex<float> g = Y[i] * std::conj(X[i]) / (std::norm(X[i]) + eps);
        V[i] *= g;
        B[i] *= g;
    }
    // The first frame starts at sample 0, so the first half-window is only
    // covered once; the measurements skip it.
    out.voice = Synthesise(V, frames, n, window, *fft);
    out.bleed = Synthesise(B, frames, n, window, *fft);
    return true;
}

}  // namespace morvelt::tools::bleedeval
