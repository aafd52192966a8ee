#pragma once

#include <cstdint>

#include "dsp/filter_cascade.h"

namespace morvelt::dsp {

// The set-up values of one channel's filters, copied from the plug-in's set-up.
struct HighLowPassSettings {
    float sampleRate = 48000.0f;
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
    float highPassOffHz = 20.0f;     // the high-pass acts only above this cutoff
    float lowPassOffHz = 20000.0f;   // the low-pass acts only below this cutoff
    float glideSeconds = 0.02f;
    float rampSeconds = 0.01f;
    float crossfadeSeconds = 0.02f;
    std::int32_t highPassSlope = 12;
    std::int32_t lowPassSlope = 24;
};

// One audio channel's high-pass and low-pass cascades with the cutoffs, slopes
// and on/off levels that the plug-in drives (it glides the cutoffs, ramps the
// levels and calls Design and BeginCrossfade as they change).
//
// The plug-in copies whole channels and compares them bit for bit. The bools
// leave padding bytes whose contents a copy need not preserve, so compare with
// MatchesBitwise, never with memcmp of the object.
class HighLowPassChannel {
public:
    // Designs both cascades for the current cutoffs (limited to 1 Hz .. 0.45 of
    // the sample rate) and slopes. Section states are kept so a cutoff glide
    // continues smoothly; previous sections and cross-fades are left alone.
    void Design() noexcept;

    // Zeroes both cascades' current section states and ends their cross-fades.
    void Clear() noexcept;

    // True when every field, float bit patterns included, equals other's.
    bool MatchesBitwise(const HighLowPassChannel& other) const noexcept;

    HighLowPassSettings settings;
    FilterCascade highPass;
    FilterCascade lowPass;
    bool designValid = false;
    float currentHighPassHz = 20.0f;
    float currentLowPassHz = 20000.0f;
    float targetHighPassHz = 20.0f;
    float targetLowPassHz = 20000.0f;
    float highPassLevel = 0.0f;
    float lowPassLevel = 0.0f;
    float rampCoefficient = 1.0f;
    std::int32_t currentHighPassSlope = 12;
    std::int32_t currentLowPassSlope = 24;
    std::int32_t targetHighPassSlope = 12;
    std::int32_t targetLowPassSlope = 24;
    bool highPassOn = false;
    bool lowPassOn = false;
};

}  // namespace morvelt::dsp
