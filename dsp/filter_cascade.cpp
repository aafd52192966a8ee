#include "dsp/filter_cascade.h"

namespace morvelt::dsp {

namespace {

void CopyChain(const Biquad* from, Biquad* to) noexcept {
    for (int i = 0; i < FilterCascade::kMaxSections; ++i) to[i] = from[i];
}

void ClearChain(Biquad* chain) noexcept {
    for (int i = 0; i < FilterCascade::kMaxSections; ++i) chain[i].ClearState();
}

float Fall(float level, float step) noexcept {
    return level - step > 0.0f ? level - step : 0.0f;
}

}  // namespace

float FilterCascade::ProcessCrossfading(float x) noexcept {
    const bool waiting = crossfadePending != 0;
    const float y = waiting ? Run(heldSections, heldSectionCount, x)
                            : Run(sections, sectionCount, x);
    float z = Run(previousSections, previousSectionCount, x);
    if (olderLevel > 0.0f) {
        const float zo = Run(olderSections, olderSectionCount, x);
        const float inner = olderLevel;
        olderLevel = Fall(inner, crossfadeStep);
        z = (zo - z) * inner + z;
    }
    const float level = crossfadeLevel;
    crossfadeLevel = Fall(level, crossfadeStep);
    if (waiting && olderLevel <= 0.0f) {
        // The oldest design has faded out, which frees its place: the waiting
        // design (still at rest) starts its fade from the mix heard now.
        FoldRunningMix(heldSections, heldSectionCount);
        crossfadePending = 0;
    }
    return (z - y) * level + y;
}

// Two designs are audible, newest mixed with previous by crossfadeLevel. That
// mix, with its fade carrying on unchanged, becomes the signal to fade from,
// and a new fade starts; the output continues exactly where it was.
void FilterCascade::FoldRunningMix(const Biquad* newest, std::int32_t newestCount) noexcept {
    CopyChain(previousSections, olderSections);
    olderSectionCount = previousSectionCount;
    olderLevel = crossfadeLevel;
    CopyChain(newest, previousSections);
    previousSectionCount = newestCount;
    crossfadeLevel = 1.0f;
}

void FilterCascade::BeginCrossfade() noexcept {
    const float level = crossfadeLevel;
    if (crossfadePending != 0 || level >= 1.0f) {
        // The current design has not been heard yet (it waits, or no sample has
        // run since the last change): what is heard stays as it is.
    } else if (level <= 0.0f) {
        CopyChain(sections, previousSections);
        previousSectionCount = sectionCount;
        olderLevel = 0.0f;
        crossfadeLevel = 1.0f;
    } else if (olderLevel <= 0.0f) {
        FoldRunningMix(sections, sectionCount);
    } else {
        // Three designs are audible: keep the current one playing as it is and
        // let the new design wait for the oldest fade to end.
        CopyChain(sections, heldSections);
        heldSectionCount = sectionCount;
        crossfadePending = 1;
    }
    ClearChain(sections);
}

void FilterCascade::ClearCurrent() noexcept {
    ClearChain(sections);
    crossfadeLevel = 0.0f;
    olderLevel = 0.0f;
    crossfadePending = 0;
}

void FilterCascade::ClearAllStates() noexcept {
    ClearChain(sections);
    ClearChain(previousSections);
    ClearChain(olderSections);
    ClearChain(heldSections);
    crossfadeLevel = 0.0f;
    olderLevel = 0.0f;
    crossfadePending = 0;
}

}  // namespace morvelt::dsp
