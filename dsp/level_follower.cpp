#include "dsp/level_follower.h"

#include <cmath>

#include "dsp/finite_guard.h"

namespace morvelt::dsp {

namespace {

// 1 - exp(-1 / max(1, fs x t)): the rate of a one-pole follower.
float RateFor(float fs, float seconds) noexcept {
    return 1.0f - std::exp(-1.0f / AtLeastOne(fs * seconds));
}

}  // namespace

void LevelFollower::Configure(const LevelFollowerConfig& c) noexcept {
    config = c;
    config.sampleRate = AtLeastOne(c.sampleRate);
    const float fs = config.sampleRate;
    averagingCoefficient = RateFor(fs, config.averagingSeconds);
    attackCoefficient = RateFor(fs, config.attackSeconds);
    releaseCoefficient = RateFor(fs, config.releaseSeconds);

    // Limited before the conversion: a NaN or huge float has no int32 value.
    const float hold = (config.holdSeconds > 0.0f ? config.holdSeconds : 0.0f) * fs;
    if (!(hold > 0.0f))
        holdSamples = 0;
    else if (hold >= 2147483648.0f)
        holdSamples = INT32_MAX;
    else
        holdSamples = static_cast<std::int32_t>(hold);

    floorPower = std::pow(10.0f, config.floorDb / 10.0f);
    Clear();
}

void LevelFollower::Clear() noexcept {
    meanSquare = 0.0f;
    peak = 0.0f;
    samplesSeen = 0;
}

void LevelFollower::Step(float x, float activity) noexcept {
    if (!(activity > config.activityThreshold)) return;
    // Clamped like the detector's input: above about 1.8e19 the square is
    // infinite and the mean square would turn NaN one sample later, for good.
    x = std::isfinite(x) ? ClampOrLow(x, -1e9f, 1e9f) : 0.0f;
    meanSquare += (x * x - meanSquare) * averagingCoefficient;
    const float a = std::fabs(x);
    peak += (a - peak) * (a > peak ? attackCoefficient : releaseCoefficient);
    if (samplesSeen < kSamplesSeenLimit) samplesSeen += 1;
}

bool LevelFollower::IsReady() const noexcept {
    return static_cast<std::int64_t>(samplesSeen) >= holdSamples && meanSquare > floorPower;
}

float LevelFollower::LevelDb() const noexcept {
    if (!IsReady()) return config.floorDb;
    const float db = 10.0f * std::log10(meanSquare > 1e-12f ? meanSquare : 1e-12f);
    return db > config.floorDb ? db : config.floorDb;
}

float LevelFollower::PeakDb() const noexcept {
    if (!IsReady()) return config.floorDb;
    const float db = 20.0f * std::log10(peak > 1e-12f ? peak : 1e-12f);
    return db > config.floorDb ? db : config.floorDb;
}

}  // namespace morvelt::dsp
