#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/float_narrow.h"

namespace morvelt::dsp {

// The output limiter ahead of the hard clip at the -0.3 dBFS ceiling: a peak
// envelope of the pre-limiter signal and a gain that pulls it under a
// threshold just below the ceiling. Single precision, plain data.
struct CeilingLimiter {
    float sampleRate = 48000.0f;
    float ceilingDb = -0.3f;
    float attackSeconds = 0.0008f;
    float releaseSeconds = 0.15f;
    float ceiling = 1.0f;             // set by Prepare: 10^(-0.015) = 0.9660509
    float threshold = 1.0f;           // ceiling x 0.995
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    float gain = 1.0f;                // never above 1
    float envelope = 0.0f;

    void Prepare(double fs) noexcept {
        sampleRate = std::max(1.0f, dsp::NarrowToFloat(fs));
        ceilingDb = -0.3f;
        attackSeconds = 0.0008f;
        releaseSeconds = 0.15f;
        ceiling = std::pow(10.0f, ceilingDb / 20.0f);
        threshold = ceiling * 0.995f;
        attackCoefficient = 1.0f - std::exp(-1.0f / std::max(1.0f, sampleRate * attackSeconds));
        releaseCoefficient = 1.0f - std::exp(-1.0f / std::max(1.0f, sampleRate * releaseSeconds));
        Reset();
    }

    void Reset() noexcept {
        gain = 1.0f;
        envelope = 0.0f;
    }

    // One sample: `peak` is the largest magnitude over the channels (NaN and
    // infinity read as 0). Returns the gain for this sample.
    float Step(float peak) noexcept {
        if (!std::isfinite(peak)) peak = 0.0f;
        if (peak > envelope) {
            envelope = peak;
        } else {
            envelope += (peak - envelope) * releaseCoefficient;
            if (std::fabs(envelope) < 1e-20f) envelope = 0.0f;
        }
        const float t = envelope > threshold ? threshold / envelope : 1.0f;
        gain += (t - gain) * (gain > t ? attackCoefficient : releaseCoefficient);
        if (gain > 1.0f) gain = 1.0f;
        return gain;
    }

    float Clip(float v) const noexcept { return std::min(ceiling, std::max(-ceiling, v)); }
};

}  // namespace morvelt::dsp
