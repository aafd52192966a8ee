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
                      float& oldY0, float& newY0, float& oldY1, float& newY1) {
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
    oldY0 = o0;
    newY0 = n0;
    oldY1 = o1;
    newY1 = n1;
}

}  // namespace

BleedReducer::BleedReducer() {
    for (float* a : {inputActivations, hidden1, hidden2, resetGate, updateGate, candidateInput,
                     candidateRecurrent, cleanHidden1, cleanHidden2})
        Zero(a, kHidden);
    for (float* a : {window, monoHistory, frame, cepstrum, foldedCepstrum, impulseResponse})
        Zero(a, kFrameSize);
    for (float* a : {channelHistory[0], channelHistory[1]}) Zero(a, 2 * kFirTaps);
    for (float* a : {binRe, binIm, power, features, gainsDb, logMagnitude, zeroImag})
        Zero(a, kBins);
    Zero(previousFir, kFirTaps);
    Zero(currentFir, kFirTaps);
    for (std::size_t c = 0; c < kMaxChannels; ++c) {
        Zero(runHistory[c], std::size(runHistory[c]));
        Zero(runOld[c], std::size(runOld[c]));
        Zero(runNew[c], std::size(runNew[c]));
    }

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
    cleanRun = kFrameSize;
    heldHops = 0;
    stateDisturbed = false;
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
    const float* ins[kMaxChannels] = {in, in + 1};
    float* outs[kMaxChannels] = {out, out + 1};
    ProcessBlock(ins, outs, nullptr, 1);
}

void BleedReducer::ProcessBlock(const float* const* in, float* const* out, const float* amounts,
                                std::size_t frames) {
    std::size_t i = 0;
    while (i < frames) {
        if (amounts != nullptr) amount = amounts[i];
        if (monoFill == kFrameSize && samplesSinceHop >= kHopSize) AnalyseHop();
        const std::size_t count = std::min(FramesBeforeNextHop(), frames - i);
        ProcessRun(in, out, i, count);
        i += count;
    }
    // The amount is read at hops only; what is left set is the last frame's.
    if (amounts != nullptr && frames > 0) amount = amounts[frames - 1];
}

std::size_t BleedReducer::FramesBeforeNextHop() const {
    const std::size_t untilFull = kFrameSize - monoFill;
    const std::size_t untilHop = samplesSinceHop >= kHopSize ? 0 : kHopSize - samplesSinceHop;
    return std::clamp<std::size_t>(std::max(untilFull, untilHop), 1, kHopSize);
}

void BleedReducer::ProcessRun(const float* const* in, float* const* out, std::size_t from, std::size_t count) {
    const std::size_t channels = channelCount;

    // Sanitised inputs, the mono analysis signal and the counters, frame by
    // frame as ProcessFrame would (the mono sum starts from 0 and adds the
    // summed channels in order).
    float dry[kMaxChannels][kHopSize];
    for (std::size_t t = 0; t < count; ++t) {
        float mono = 0.0f;
        bool replaced = false;
        for (std::size_t c = 0; c < channels; ++c) {
            float x = in[c][from + t];
            const bool bad = !std::isfinite(x);
            if (bad) x = 0.0f;
            dry[c][t] = x;
            if (c < summedChannels) {
                mono += x;
                replaced = replaced || bad;
            }
        }
        cleanRun = replaced ? 0 : std::min<std::uint64_t>(cleanRun + 1, kFrameSize);
        monoHistory[monoWritePos] = mono * monoScale;
        monoWritePos = (monoWritePos + 1) % kFrameSize;
        if (monoFill < kFrameSize) ++monoFill;
        ++samplesSinceHop;
    }

    // The filter sums. A run long enough for the vector groups copies each
    // channel's history into one line with the run's samples behind it;
    // shorter runs filter frame by frame on the ring itself.
    const std::size_t wp = channelWritePos;
    constexpr std::size_t kBefore = kFirTaps - 1;
    if (count >= 8) {
        for (std::size_t c = 0; c < channels; ++c) {
            float* line = runHistory[c];
            std::copy(channelHistory[c] + wp + 1, channelHistory[c] + wp + 1 + kBefore, line);
            std::copy(dry[c], dry[c] + count, line + kBefore);
            for (std::size_t t = 0; t < count; ++t) {
                const std::size_t p = (wp + t) % kFirTaps;
                channelHistory[c][p] = dry[c][t];
                channelHistory[c][p + kFirTaps] = dry[c][t];
            }
            bleedfir::FilterRun(previousFir, currentFir, line + kBefore, count, runOld[c], runNew[c]);
        }
    } else {
        for (std::size_t t = 0; t < count; ++t) {
            const std::size_t p = (wp + t) % kFirTaps;
            for (std::size_t c = 0; c < channels; ++c) {
                channelHistory[c][p] = dry[c][t];
                channelHistory[c][p + kFirTaps] = dry[c][t];
            }
            const std::size_t newest = p + kFirTaps;
            if (channels == 2)
                FilterTwo(previousFir, currentFir, &channelHistory[0][newest], &channelHistory[1][newest],
                          runOld[0][t], runNew[0][t], runOld[1][t], runNew[1][t]);
            else
                FilterOne(previousFir, currentFir, &channelHistory[0][newest], runOld[0][t], runNew[0][t]);
        }
    }

    // The cross-fade and the fall-back, frame by frame.
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint64_t position = std::min<std::uint64_t>(crossfadePos + t, kHopSize);
        const float fade = static_cast<float>(position + 1) * kFadeStep;
        const bool fading = position < kHopSize;
        for (std::size_t c = 0; c < channels; ++c) {
            const float oldY = runOld[c][t];
            const float newY = runNew[c][t];
            float y = fading ? (newY - oldY) * fade + oldY : newY;
            if (!std::isfinite(y)) y = dry[c][t];
            out[c][from + t] = y;
        }
    }

    crossfadePos = std::min<std::uint64_t>(crossfadePos + count, kHopSize);
    channelWritePos = (wp + count) % kFirTaps;
}

void BleedReducer::AnalyseHop() {
    ++hopCount;
    samplesSinceHop = 0;

    // A frame that holds replaced samples (see kMaxHeldHops).
    const bool clean = cleanRun >= kFrameSize;
    if (weights != nullptr) {
        if (clean) {
            heldHops = 0;
            if (stateDisturbed) {
                std::copy(std::begin(cleanHidden1), std::end(cleanHidden1), hidden1);
                std::copy(std::begin(cleanHidden2), std::end(cleanHidden2), hidden2);
                stateDisturbed = false;
            }
        } else if (heldHops < kMaxHeldHops) {
            ++heldHops;  // the network waits, the playing filter stays on
            return;
        } else if (!stateDisturbed) {
            std::copy(std::begin(hidden1), std::end(hidden1), cleanHidden1);
            std::copy(std::begin(hidden2), std::end(hidden2), cleanHidden2);
            stateDisturbed = true;
        }
    }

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
