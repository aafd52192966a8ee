#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/biquad.h"

namespace morvelt::dsp {

// Up to four second-order sections in series (single precision), plus the
// designs that were replaced by recent slope changes, so that a change of the
// number of sections can be cross-faded instead of switched.
//
// While a cross-fade runs the output is
//     y + crossfadeLevel * (p - y),
// y the current sections, p the previous design's output. crossfadeLevel falls
// by crossfadeStep per sample from 1 to 0. When a slope change arrives while a
// cross-fade is still running, the mix that was being heard is kept as the new
// "previous" signal (previous and older sections, olderLevel the weight of the
// older ones inside it, fading on at the same rate), so a burst of slope
// changes does not click; see BeginCrossfade.
//
// Plain data without padding; every member is float or 32-bit.
class FilterCascade {
public:
    static constexpr int kMaxSections = 4;

    float ProcessSample(float x) noexcept {
        const float y = Run(sections, sectionCount, x);
        float out = y;
        if (crossfadeLevel > 0.0f) {
            float z = Run(previousSections, previousSectionCount, x);
            if (olderLevel > 0.0f) {
                const float zo = Run(olderSections, olderSectionCount, x);
                const float inner = olderLevel;
                olderLevel = inner - crossfadeStep > 0.0f ? inner - crossfadeStep : 0.0f;
                z = (zo - z) * inner + z;
            }
            const float level = crossfadeLevel;
            crossfadeLevel = level - crossfadeStep > 0.0f ? level - crossfadeStep : 0.0f;
            out = (z - y) * level + y;
        }
        if (!std::isfinite(out)) {
            // An overflowed state would stay non-finite for good: restart from
            // rest and let this one sample fall back to the input.
            ClearAllStates();
            return x;
        }
        return out;
    }

    // Keeps what is heard now as the signal to fade from, puts the current
    // sections at rest and starts a cross-fade; the caller then redesigns the
    // current sections.
    void BeginCrossfade() noexcept;

    // Zeroes the current sections' states and ends any cross-fade.
    void ClearCurrent() noexcept;

    Biquad sections[kMaxSections];
    Biquad previousSections[kMaxSections];
    Biquad olderSections[kMaxSections];
    std::int32_t sectionCount = 0;
    std::int32_t previousSectionCount = 0;
    std::int32_t olderSectionCount = 0;
    float crossfadeLevel = 0.0f;
    float crossfadeStep = 1.0f;
    float olderLevel = 0.0f;

private:
    static float Run(Biquad* chain, std::int32_t count, float x) noexcept {
        for (std::int32_t i = 0; i < count; ++i) x = chain[i].Process(x);
        return x;
    }

    void ClearAllStates() noexcept;
};

}  // namespace morvelt::dsp
