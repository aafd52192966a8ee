/*
 * Turns block-level RMS and peak readings into a desired gain in dB, then glides to it sample by
 * sample and returns a linear factor. Setup derives the coefficients and ends in Rest. In each
 * block SetStrengthAndTarget comes before BeginBlock, which uses its limits to set the desiredDb
 * that Step chases. Step keeps the ungated ride (currentDb) apart from the gated gain
 * (effectiveDb), so a pause closes the gate without losing the ride.
 */
#include "dsp/vocal_rider.h"

#include <cmath>

#include "dsp/finite_guard.h"

namespace morvelt::dsp {

namespace {

using dsp::AtLeastOne;
using dsp::ClampOrLow;

// 1 - exp(-samples / max(1, fs x seconds)), single precision.
float Rate(float samples, float fs, float seconds) noexcept {
    // The floor of one sample keeps a zero time from dividing by zero; Rate(1, fs, 0) gives 1 -
    // 1/e, about 0.63.
    return 1.0f - std::exp(-samples / AtLeastOne(fs * seconds));
}

}  // namespace

// Puts targetDb back to its default but leaves strengthDb alone.
void RideState::Setup(float fs) noexcept {
    targetDb = -20.0f;
    cutRatio = 1.5f;
    riseSeconds = 1.1f;
    fallSeconds = 0.3f;
    crestSeconds = 1.0f;
    maxCrestExcessDb = 8.0f;
    maxSlewDbPerSecond = 24.0f;
    activityThreshold = 0.5f;
    gateAttackSeconds = 0.004f;
    holdSeconds = 0.1f;
    gateReleaseSeconds = 0.06f;

    sampleRate = AtLeastOne(fs);
    const float f = sampleRate;
    crestCoefficient = Rate(32.0f, f, crestSeconds);
    riseCoefficient = Rate(1.0f, f, riseSeconds);
    fallCoefficient = Rate(1.0f, f, fallSeconds);
    maxStepDb = (maxSlewDbPerSecond > 0.0f ? maxSlewDbPerSecond : 0.0f) / f;
    // Limited before the conversion: a huge product has no int32 value.
    const float hold = std::trunc((holdSeconds > 0.0f ? holdSeconds : 0.0f) * f);
    holdSamples = hold >= 2147483648.0f ? INT32_MAX : static_cast<std::int32_t>(hold);
    gateAttackCoefficient = Rate(1.0f, f, gateAttackSeconds);
    gateReleaseCoefficient = Rate(1.0f, f, gateReleaseSeconds);
    Rest();
}

void RideState::Rest() noexcept {
    desiredDb = 0.0f;
    currentDb = 0.0f;
    appliedDb = 0.0f;
    smoothedCrestDb = -1.0f;
    gate = 0.0f;
    effectiveDb = 0.0f;
    holdCounter = 0;
    linearGain = 1.0f;
}

void RideState::SetStrengthAndTarget(double strength, double target, bool bypass) noexcept {
    const float s = bypass ? 0.0f : static_cast<float>(strength);
    strengthDb = std::isfinite(s) ? ClampOrLow(s, 0.0f, 24.0f) : 0.0f;
    const float t = static_cast<float>(target);
    if (std::isfinite(t)) targetDb = t;
}

bool RideState::BeginBlock(bool ready, float rmsDb, float peakDb, bool notchActiveNow, int nFrames) noexcept {
    levelValid = ready && std::isfinite(rmsDb) && std::isfinite(peakDb);
    if (levelValid) {
        const float crest = peakDb - rmsDb > 0.0f ? peakDb - rmsDb : 0.0f;
        // The average moves once per block; its rate follows the block's
        // length so that its time constant is crestSeconds whatever block
        // size the host uses (exactly the 32-sample rate at 32 frames).
        const float n = nFrames > 1 ? static_cast<float>(nFrames) : 1.0f;
        crestCoefficient = Rate(n, sampleRate, crestSeconds);
        // The first valid block seeds the average, so its excess is 0.
        if (smoothedCrestDb < 0.0f)
            smoothedCrestDb = crest;
        else
            smoothedCrestDb += (crest - smoothedCrestDb) * crestCoefficient;
        const float excessLimit = maxCrestExcessDb > 0.0f ? maxCrestExcessDb : 0.0f;
        // Peaks above the usual crest raise the level: RMS -30, crest 18 and updated average 12
        // give -24 dB.
        levelDb = rmsDb + ClampOrLow(crest - smoothedCrestDb, 0.0f, excessLimit);
    }
    notchActive = notchActiveNow;
    if (levelValid && strengthDb > 0.0f) {
        const float cut = strengthDb * (cutRatio > 1.0f ? cutRatio : 1.0f);
        // With strength 6 the range is -9 to +6 dB, so target -20 against level -5 asks for -15
        // and gets -9.
        desiredDb = ClampOrLow(targetDb - levelDb, -cut, strengthDb);
    } else {
        desiredDb = 0.0f;
    }
    return !(strengthDb > 0.0f) && currentDb == 0.0f;
}

float RideState::Step(float activity) noexcept {
    if (!(desiredDb > currentDb && notchActive)) {
        const float k = desiredDb > currentDb ? riseCoefficient : fallCoefficient;
        currentDb += ClampOrLow((desiredDb - currentDb) * k, -maxStepDb, maxStepDb);
        // The snap makes currentDb land exactly on 0, which the idle test in BeginBlock compares
        // for.
        if (std::fabs(desiredDb - currentDb) < 1e-4f) currentDb = desiredDb;
    }

    const bool present = activity > activityThreshold;
    if (present)
        holdCounter = holdSamples;
    else if (holdCounter > 0)
        holdCounter -= 1;

    float next = gate;
    // During the hold neither branch runs and the gate stays put.
    if (present)
        next = gate + (1.0f - gate) * gateAttackCoefficient;
    else if (holdCounter == 0)
        next = gate + (0.0f - gate) * gateReleaseCoefficient;

    float e = next * currentDb;
    // Under a cut, a closing gate would raise the gain: at -6 dB, going from 1 to 0.9 gives -5.4.
    if (notchActive && e > effectiveDb) {
        e = effectiveDb;  // may not rise; the gate keeps its old value too
    } else {
        gate = next;
        effectiveDb = e;
    }
    // Skips the costly pow while the gain is steady.
    if (e != appliedDb) {
        appliedDb = e;
        linearGain = std::pow(10.0f, e / 20.0f);
    }
    return linearGain;
}

}  // namespace morvelt::dsp
