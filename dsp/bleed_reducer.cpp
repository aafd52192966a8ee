#include "dsp/bleed_reducer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvelt::dsp {

namespace {

constexpr float kFadeStep = 0.0078125f;  // 1/128, exact

inline void Zero(float* a, std::size_t n) { std::fill(a, a + n, 0.0f); }

// Running sums of both filters over one channel's newest 512 samples (h[0] the
// newest, h[-k] the k-th older), taps ascending, one accumulator per sum. The
// two sums share the loop only so that their add chains overlap.
inline void FilterOne(const float* prev, const float* cur, const float* h, float& oldY,
                      float& newY) {
    float o = 0.0f, n = 0.0f;
    for (std::size_t k = 0; k < BleedReducer::kFirTaps; k += 8) {
#pragma GCC unroll 8
        for (std::size_t t = k; t < k + 8; ++t) {
            o += prev[t] * h[-static_cast<std::ptrdiff_t>(t)];
            n += cur[t] * h[-static_cast<std::ptrdiff_t>(t)];
        }
    }
    oldY = o;
    newY = n;
}

// The same for two channels: four independent sums in one loop.
inline void FilterTwo(const float* prev, const float* cur, const float* h0, const float* h1,
                      float* oldY, float* newY) {
    float o0 = 0.0f, n0 = 0.0f, o1 = 0.0f, n1 = 0.0f;
    for (std::size_t k = 0; k < BleedReducer::kFirTaps; k += 8) {
#pragma GCC unroll 8
        for (std::size_t t = k; t < k + 8; ++t) {
            const std::ptrdiff_t back = -static_cast<std::ptrdiff_t>(t);
            o0 += prev[t] * h0[back];
            n0 += cur[t] * h0[back];
            o1 += prev[t] * h1[back];
            n1 += cur[t] * h1[back];
        }
    }
    oldY[0] = o0;
    newY[0] = n0;
    oldY[1] = o1;
    newY[1] = n1;
}

}  // namespace

BleedReducer::BleedReducer() {
    for (float* a : {inputActivations, hidden1, hidden2, resetGate, updateGate, candidateInput,
                     candidateRecurrent})
        Zero(a, kHidden);
    for (float* a : {window, monoHistory, frame, cepstrum, foldedCepstrum, impulseResponse})
        Zero(a, kFrameSize);
    for (float* a : {channelHistory[0], channelHistory[1]}) Zero(a, 2 * kFirTaps);
    for (float* a : {binRe, binIm, power, features, gainsDb, logMagnitude, zeroImag})
        Zero(a, kBins);
    Zero(previousFir, kFirTaps);
    Zero(currentFir, kFirTaps);

    // Periodic Hann: window[0] = 0, window[512] = 1.
    for (std::size_t n = 0; n < kFrameSize; ++n)
        window[n] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(kFrameSize)));

    channelCount = 1;
    summedChannels = 1;
    monoScale = 1.0f;
    crossfadePos = kHopSize;
    amount = 1.0f;
    Reset();
}

void BleedReducer::Reset() {
    FillHiddenState(hidden1, 0.0f);
    FillHiddenState(hidden2, 0.0f);
    Zero(monoHistory, kFrameSize);
    for (float* ring : {channelHistory[0], channelHistory[1]}) Zero(ring, 2 * kFirTaps);
    monoWritePos = 0;
    channelWritePos = 0;
    monoFill = 0;
    samplesSinceHop = 0;
    crossfadePos = kHopSize;
    firReady = false;
    hopCount = 0;
    ResetFirToImpulse(previousFir);
    ResetFirToImpulse(currentFir);
}

void BleedReducer::SetChannelCounts(std::size_t processed, std::size_t summed) {
    const std::uint64_t before = channelCount;
    channelCount = std::clamp<std::size_t>(processed, 1, kMaxChannels);
    summedChannels = std::min<std::size_t>(channelCount, std::max<std::size_t>(1, summed));
    monoScale = 1.0f / static_cast<float>(summedChannels);
    // A newly filtered channel has no history of its own; channel 0's is the
    // best stand-in (and exactly right when the two inputs are identical, as
    // in mono-path processing).
    for (std::uint64_t c = before; c < channelCount; ++c)
        std::copy(std::begin(channelHistory[0]), std::end(channelHistory[0]), channelHistory[c]);
}

void BleedReducer::ResetFirToImpulse(float* fir) {
    fir[0] = 1.0f;
    std::fill(fir + 1, fir + kFirTaps, 0.0f);
}

void BleedReducer::ProcessFrame(const float* in, float* out) {
    if (monoFill == kFrameSize && samplesSinceHop >= kHopSize) AnalyseHop();

    const std::size_t channels = channelCount;
    float dry[kMaxChannels];
    float mono = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) {
        float x = in[c];
        if (!std::isfinite(x)) x = 0.0f;
        dry[c] = x;
        if (c < summedChannels) mono += x;
        channelHistory[c][channelWritePos] = x;
        channelHistory[c][channelWritePos + kFirTaps] = x;
    }
    monoHistory[monoWritePos] = mono * monoScale;
    monoWritePos = (monoWritePos + 1) % kFrameSize;
    if (monoFill < kFrameSize) ++monoFill;
    ++samplesSinceHop;

    const float fade = static_cast<float>(crossfadePos + 1) * kFadeStep;
    const bool fading = crossfadePos < kHopSize;
    float oldY[kMaxChannels], newY[kMaxChannels];
    const std::size_t newest = channelWritePos + kFirTaps;
    if (channels == 2)
        FilterTwo(previousFir, currentFir, &channelHistory[0][newest], &channelHistory[1][newest],
                  oldY, newY);
    else
        FilterOne(previousFir, currentFir, &channelHistory[0][newest], oldY[0], newY[0]);
    for (std::size_t c = 0; c < channels; ++c) {
        float y = fading ? (newY[c] - oldY[c]) * fade + oldY[c] : newY[c];
        if (!std::isfinite(y)) y = dry[c];
        out[c] = y;
    }

    if (crossfadePos < kHopSize) ++crossfadePos;
    channelWritePos = (channelWritePos + 1) % kFirTaps;
}

void BleedReducer::AnalyseHop() {
    ++hopCount;
    samplesSinceHop = 0;

    for (std::size_t n = 0; n < kFrameSize; ++n)
        frame[n] = monoHistory[(monoWritePos + n) % kFrameSize] * window[n];
    fft.ForwardReal(frame, binRe, binIm);
    for (std::size_t k = 0; k < kBins; ++k) {
        power[k] = binIm[k] * binIm[k] + binRe[k] * binRe[k];
        features[k] = (std::log10(power[k] + 1e-12f) + 6.0f) / 3.0f;
    }

    if (!InferBandGains(features, gainsDb)) {
        std::copy(std::begin(currentFir), std::end(currentFir), previousFir);
        ResetFirToImpulse(currentFir);
        crossfadePos = 0;
        return;
    }

    const float floorDb = weights->gainFloorDb;
    for (std::size_t k = 0; k < kBins; ++k) {
        const float scaled = gainsDb[k] * amount;
        const float cut = floorDb > scaled ? floorDb : scaled;
        logMagnitude[k] = std::log(std::pow(10.0f, cut / 20.0f));
    }

    if (firReady) std::copy(std::begin(currentFir), std::end(currentFir), previousFir);
    MinimumPhaseFir();
    if (!firReady) {
        // The first filter after a reset starts at once, without a fade.
        std::copy(std::begin(currentFir), std::end(currentFir), previousFir);
        firReady = true;
    }
    crossfadePos = 0;
}

void BleedReducer::MinimumPhaseFir() {
    std::fill(std::begin(zeroImag), std::end(zeroImag), 0.0f);
    fft.InverseReal(logMagnitude, zeroImag, cepstrum);

    // Fold the real cepstrum onto its causal half.
    constexpr std::size_t half = kFrameSize / 2;
    foldedCepstrum[0] = cepstrum[0];
    for (std::size_t n = 1; n < half; ++n) foldedCepstrum[n] = 2.0f * cepstrum[n];
    foldedCepstrum[half] = cepstrum[half];
    std::fill(foldedCepstrum + half + 1, foldedCepstrum + kFrameSize, 0.0f);

    fft.ForwardReal(foldedCepstrum, binRe, binIm);
    for (std::size_t k = 0; k < kBins; ++k) {
        const float e = std::exp(binRe[k]);
        const float b = binIm[k];
        binRe[k] = std::cos(b) * e;
        binIm[k] = std::sin(b) * e;
    }
    fft.InverseReal(binRe, binIm, impulseResponse);

    std::copy(impulseResponse, impulseResponse + kFirTaps, currentFir);
    for (float tap : currentFir) {
        if (!std::isfinite(tap)) {
            ResetFirToImpulse(currentFir);
            break;
        }
    }
}

}  // namespace morvelt::dsp
