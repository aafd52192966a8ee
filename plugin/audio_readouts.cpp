/*
 * Turns smoothed signal powers and dB figures into bounded numbers for the editor's displays,
 * keeping no state. Each result leaves through Clamp, so no NaN reaches a display.
 */
#include "plugin/audio_readouts.h"

#include <cmath>

namespace morvelt {

namespace {

// Clamp that sends NaN to lo.
float Clamp(float x, float lo, float hi) noexcept { return x >= lo ? (x <= hi ? x : hi) : lo; }

}  // namespace

float BleedReductionDb(float powerPre, float powerPost) noexcept {
    float db = 0.0f;
    // Powers of 1.0 before and 0.1 after give -10 dB, which BleedReductionMeter turns into about
    // 0.417.
    if (powerPre > 1e-9f && powerPost > 1e-9f) db = 10.0f * std::log10(powerPost / powerPre);
    if (!std::isfinite(db)) db = 0.0f;
    return Clamp(db, -24.0f, 0.0f);
}

float BleedReductionMeter(float reductionDb) noexcept { return Clamp(reductionDb / -24.0f, 0.0f, 1.0f); }

float NotchDepthMeter(float deepestDepthDb) noexcept { return Clamp(deepestDepthDb / 18.0f, 0.0f, 1.0f); }

float RideMeter(float effectiveDb) noexcept { return Clamp(effectiveDb / 24.0f + 0.5f, 0.0f, 1.0f); }

}  // namespace morvelt
