#include "dsp/voice_activity_detector.h"

#include <cmath>

#include "dsp/finite_guard.h"

namespace morvelt::dsp {

namespace {

// exp(-1 / max(1, fs x t)): a one-pole coefficient for a time constant.
float PoleFor(float fs, float seconds) noexcept {
    return std::exp(-1.0f / AtLeastOne(fs * seconds));
}

}  // namespace

void VoiceActivityDetector::Configure(float fs, float floor, float energyAttack,
                                      float energyRelease, float activityAttack,
                                      float activityRelease, float hold, float range,
                                      float peakDecay) noexcept {
    sampleRate = AtLeastOne(fs);
    floorDb = floor;
    energyAttackSeconds = energyAttack;
    energyReleaseSeconds = energyRelease;
    activityAttackSeconds = activityAttack;
    activityReleaseSeconds = activityRelease;
    holdSeconds = hold;
    rangeDb = range;
    peakDecaySeconds = peakDecay;

    energyAttackCoefficient = PoleFor(sampleRate, energyAttackSeconds);
    energyReleaseCoefficient = PoleFor(sampleRate, energyReleaseSeconds);
    activityAttackCoefficient = 1.0f - PoleFor(sampleRate, activityAttackSeconds);
    activityReleaseCoefficient = 1.0f - PoleFor(sampleRate, activityReleaseSeconds);
    peakDecayCoefficient = PoleFor(sampleRate, peakDecaySeconds);

    // Converting a negative, NaN or out-of-range float to an unsigned integer is
    // undefined, so the hold is limited before the truncation.
    const float samples = sampleRate * holdSeconds;
    if (!(samples > 0.0f))
        holdSamples = 0;
    else if (samples >= 18446744073709551616.0f)  // 2^64
        holdSamples = UINT64_MAX;
    else
        holdSamples = static_cast<std::uint64_t>(samples);

    floorGain = std::pow(10.0f, floorDb / 20.0f);
    Restart();
}

void VoiceActivityDetector::Restart() noexcept {
    energy = 0.0f;
    peak = 0.0f;
    activity = 1.0f;
    holdCounter = 0;
}

void VoiceActivityDetector::ProcessSample(float x) noexcept {
    if (!std::isfinite(x))
        x = 0.0f;
    else
        x = ClampOrLow(x, -1e9f, 1e9f);
    const float p = x * x;

    const float c = p > energy ? energyAttackCoefficient : energyReleaseCoefficient;
    energy = (1.0f - c) * p + c * energy;
    if (std::fabs(energy) < 1e-20f) energy = 0.0f;

    if (energy > peak) {
        peak = energy;
    } else if (activity > 0.05f) {
        // The peak only decays while a voice is around; in the pauses it holds,
        // so the detector does not talk itself into the background noise.
        peak = peak * peakDecayCoefficient;
        if (std::fabs(peak) < 1e-20f) peak = 0.0f;
    }

    float target = 0.0f;
    if (aboveFloor) {
        const float belowPeakDb = 10.0f * std::log10((energy + 1e-20f) / (peak + 1e-20f));
        target = ClampOrLow(1.0f + belowPeakDb / AtLeastOne(rangeDb), 0.0f, 1.0f);
    }

    if (target > activity) {
        holdCounter = holdSamples;
        activity += (target - activity) * activityAttackCoefficient;
    } else if (holdCounter > 0) {
        holdCounter -= 1;
    } else {
        activity += (target - activity) * activityReleaseCoefficient;
    }
}

}  // namespace morvelt::dsp
