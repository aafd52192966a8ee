#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/biquad.h"

namespace morvelt::dsp {

// Up to four second-order sections in series (single precision), plus the
// designs that recent slope changes replaced, so that a change of the number
// of sections is cross-faded instead of switched.
//
// While a cross-fade runs the output is
//     y + crossfadeLevel * (p - y),
// y the current sections, p the signal faded from; crossfadeLevel falls by
// crossfadeStep per sample from 1 to 0. Normally p is the previous design.
// When a slope change arrives while a cross-fade runs, the mix being heard
// becomes p: p = previous + olderLevel * (older - previous), with olderLevel
// carrying on its own fade at the same rate, so the output continues exactly.
// When even that is taken (three designs audible), the current design is held
// audible in heldSections and the new one waits at rest, inaudible, until the
// older fade has ended (at most one cross-fade length); then it fades in the
// same way. A burst of slope changes therefore never clicks, and the last one
// requested always wins.
//
// Plain data without padding; every member is float or 32-bit.
class FilterCascade {
public:
    static constexpr int kMaxSections = 4;

    float ProcessSample(float x) noexcept {
        const float out = crossfadeLevel > 0.0f ? ProcessCrossfading(x)
                                                : Run(sections, sectionCount, x);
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
    Biquad heldSections[kMaxSections];
    std::int32_t sectionCount = 0;
    std::int32_t previousSectionCount = 0;
    std::int32_t olderSectionCount = 0;
    std::int32_t heldSectionCount = 0;
    float crossfadeLevel = 0.0f;
    float crossfadeStep = 1.0f;
    float olderLevel = 0.0f;
    // 1 while the current design waits for a free place in the cross-fade.
    std::int32_t crossfadePending = 0;

private:
    static float Run(Biquad* chain, std::int32_t count, float x) noexcept {
        for (std::int32_t i = 0; i < count; ++i) x = chain[i].Process(x);
        return x;
    }

    float ProcessCrossfading(float x) noexcept;
    void FoldRunningMix(const Biquad* newest, std::int32_t newestCount) noexcept;
    void ClearAllStates() noexcept;
};

}  // namespace morvelt::dsp
