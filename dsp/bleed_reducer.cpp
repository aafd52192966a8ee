#include "dsp/bleed_reducer.h"
#include "dsp/vector_math.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvelt::dsp {

namespace {

constexpr float kFadeStep = 0.0078125f;  // 1/128, exact
// ln(10) / 20: a cut of c dB is a natural-log magnitude of c x this.
constexpr float kNepersPerDb = 0.11512925464970228f;

inline void Zero(float* a, std::size_t n) { std::fill(a, a + n, 0.0f); }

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
    // Taken before the count changes, so that only newly added channels receive channel 0's ring.
    // The rings share channelWritePos, so a plain copy is already aligned.
    const std::uint64_t before = channelCount;
    channelCount = std::clamp<std::size_t>(processed, 1, kMaxChannels);
    // At least one channel is summed, and never more than are filtered: (1, 2) and (2, 0) both
    // give 1.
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

// The second pointers are used only when channelCount is 2, so a mono caller may pass single
// floats.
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
        // The hop runs before the frame that is due is taken in: that frame is the first of the
        // new fade, and its own amount, set just above, scales the cuts.
        if (monoFill == kFrameSize && samplesSinceHop >= kHopSize) AnalyseHop();
        const std::size_t count = std::min(FramesBeforeNextHop(), frames - i);
        ProcessRun(in, out, i, count);
        i += count;
    }
    // The amount is read at hops only; what is left set is the last frame's.
    if (amounts != nullptr && frames > 0) amount = amounts[frames - 1];
}

// The later of two conditions decides: a full window, and 128 samples since the last hop. After a
// reset that is max(1024, 128), capped to 128, so eight full runs fill the window; 100 samples
// after a hop, 28 remain. The upper cap keeps a run within the 128-sample scratch arrays, the
// lower one keeps ProcessBlock's loop advancing.
std::size_t BleedReducer::FramesBeforeNextHop() const {
    const std::size_t untilFull = kFrameSize - monoFill;
    // samplesSinceHop climbs to 1024 during the first fill, where a plain unsigned subtraction
    // would wrap.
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

    // The filter sums, frame by frame on the ring itself: each frame's sums
    // spread the taps across SIMD lanes, so a run of any length (a single
    // frame included) costs the same per frame and gives the same bits.
    const std::size_t wp = channelWritePos;
    const bool baseline = simdPath != BandGainKernel::Avx2;
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t p = (wp + t) % kFirTaps;
        const float* newest[kMaxChannels];
        float oldY[kMaxChannels], newY[kMaxChannels];
        for (std::size_t c = 0; c < channels; ++c) {
            channelHistory[c][p] = dry[c][t];
            channelHistory[c][p + kFirTaps] = dry[c][t];
            newest[c] = &channelHistory[c][p + kFirTaps];
        }
        if (baseline)
            bleedfir::FilterFrameBaseline(previousFir, currentFir, newest, channels, oldY, newY);
        else
            bleedfir::FilterFrame(previousFir, currentFir, newest, channels, oldY, newY);
        for (std::size_t c = 0; c < channels; ++c) {
            runOld[c][t] = oldY[c];
            runNew[c][t] = newY[c];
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

    HopFeatures();

    if (!InferBandGains(features, gainsDb)) {
        std::copy(std::begin(currentFir), std::end(currentFir), previousFir);
        ResetFirToImpulse(currentFir);
        crossfadePos = 0;
        return;
    }

    LogMagnitudeFromCuts(weights->gainFloorDb);

    if (firReady) std::copy(std::begin(currentFir), std::end(currentFir), previousFir);
    MinimumPhaseFir();
    if (!firReady) {
        // The first filter after a reset starts at once, without a fade.
        std::copy(std::begin(currentFir), std::end(currentFir), previousFir);
        firReady = true;
    }
    crossfadePos = 0;
}

void BleedReducer::HopFeatures() {
    for (std::size_t n = 0; n < kFrameSize; ++n)
        frame[n] = monoHistory[(monoWritePos + n) % kFrameSize] * window[n];
    fft.ForwardReal(frame, binRe, binIm);
    for (std::size_t k = 0; k < kBins; ++k) {
        power[k] = binIm[k] * binIm[k] + binRe[k] * binRe[k];
        features[k] = power[k] + 1e-12f;
    }
    vmath::Log10(simdPath, features, features, kBins);
    for (float& f : features) f = (f + 6.0f) / 3.0f;
}

void BleedReducer::LogMagnitudeFromCuts(float floorDb) {
    // ln(10^(c / 20)) = c ln(10) / 20, one rounding instead of a power and a
    // logarithm.
    for (std::size_t k = 0; k < kBins; ++k) {
        const float scaled = gainsDb[k] * amount;
        const float cut = floorDb > scaled ? floorDb : scaled;
        logMagnitude[k] = cut * kNepersPerDb;
    }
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
    vmath::ComplexExp(simdPath, binRe, binIm, binRe, binIm, kBins);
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
