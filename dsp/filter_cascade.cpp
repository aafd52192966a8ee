#include "dsp/filter_cascade.h"

namespace morvelt::dsp {

namespace {

void CopyChain(const Biquad* from, Biquad* to) noexcept {
    for (int i = 0; i < FilterCascade::kMaxSections; ++i) to[i] = from[i];
}

void ClearChain(Biquad* chain) noexcept {
    for (int i = 0; i < FilterCascade::kMaxSections; ++i) chain[i].ClearState();
}

}  // namespace

void FilterCascade::BeginCrossfade() noexcept {
    const float level = crossfadeLevel;
    if (level <= 0.0f) {
        // Steady: the current design becomes the one to fade from.
        CopyChain(sections, previousSections);
        previousSectionCount = sectionCount;
        olderLevel = 0.0f;
    } else if (level >= 1.0f) {
        // Nothing has been heard from the current sections since the last
        // change: the previous signal stays as it is.
    } else if (olderLevel <= 0.0f) {
        // Two designs are audible, mixed by level. That mix, with its own fade
        // going on unchanged, becomes the previous signal, so the output carries
        // on exactly where it was.
        CopyChain(previousSections, olderSections);
        olderSectionCount = previousSectionCount;
        olderLevel = level;
        CopyChain(sections, previousSections);
        previousSectionCount = sectionCount;
    } else {
        // Three designs are audible and only two can be kept: drop the one with
        // the smallest weight and share its weight among the other two.
        const float current = 1.0f - level;
        const float previous = level * (1.0f - olderLevel);
        const float older = level * olderLevel;
        if (current <= previous && current <= older) {
            // The newest design goes; the previous mix stays as it is.
        } else if (older <= previous) {
            CopyChain(previousSections, olderSections);
            olderSectionCount = previousSectionCount;
            olderLevel = previous / (previous + current);
            CopyChain(sections, previousSections);
            previousSectionCount = sectionCount;
        } else {
            olderLevel = older / (older + current);
            CopyChain(sections, previousSections);
            previousSectionCount = sectionCount;
        }
    }
    ClearChain(sections);
    crossfadeLevel = 1.0f;
}

void FilterCascade::ClearCurrent() noexcept {
    ClearChain(sections);
    crossfadeLevel = 0.0f;
    olderLevel = 0.0f;
}

void FilterCascade::ClearAllStates() noexcept {
    ClearChain(sections);
    ClearChain(previousSections);
    ClearChain(olderSections);
    crossfadeLevel = 0.0f;
    olderLevel = 0.0f;
}

}  // namespace morvelt::dsp
