/*
 * Redesigns, clears and compares one channel's pair of filter cascades. A redesign computes in
 * double precision and writes the rounded coefficients straight into the current sections, so a
 * slope change needs BeginCrossfade first to keep the old sections for the fade. The comparison
 * works on bit patterns and relies on the size checks below to rule out padding.
 */
#include "dsp/high_low_pass_channel.h"

#include <cstring>

#include "dsp/filter_cascade_design.h"
#include "dsp/finite_guard.h"

namespace morvelt::dsp {

namespace {

void DesignInto(FilterCascade& cascade, bool highPass, float cutoffHz, float upperHz,
                std::int32_t slope, float sampleRate) noexcept {
    // NaN cutoffs come out NaN here and the design then turns into the unit
    // impulse.
    const float cutoff = cutoffHz < 1.0f ? 1.0f : (cutoffHz > upperHz ? upperHz : cutoffHz);
    const PassCascadeDesign design = DesignPassCascade(highPass, cutoff, slope, sampleRate);
    // Only coefficients are written below, so the filter memories survive. Sections past the new
    // count keep their old coefficients; they no longer run but still count in MatchesBitwise.
    cascade.sectionCount = design.sectionCount;
    for (int i = 0; i < design.sectionCount; ++i) {
        Biquad& s = cascade.sections[i];
        s.b0 = static_cast<float>(design.sections[i].b0);
        s.b1 = static_cast<float>(design.sections[i].b1);
        s.b2 = static_cast<float>(design.sections[i].b2);
        s.a1 = static_cast<float>(design.sections[i].a1);
        s.a2 = static_cast<float>(design.sections[i].a2);
    }
}

template <typename T>
bool SameBits(const T& a, const T& b) noexcept {
    // Bits, not values: a NaN equals an identical NaN, while 0.0 and -0.0 differ. T must have no
    // padding.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void HighLowPassChannel::Design() noexcept {
    const float rate = AtLeastOne(settings.sampleRate);
    // At 48000 Hz the limit is 21600 Hz. At a rate of 1 the product is 0.45 and is raised to 1, so
    // the upper limit never drops below the lower one of 1 Hz.
    const float upper = AtLeastOne(0.45f * rate);
    DesignInto(highPass, true, currentHighPassHz, upper, currentHighPassSlope, rate);
    DesignInto(lowPass, false, currentLowPassHz, upper, currentLowPassSlope, rate);
}

// The replaced designs keep their states, so a cleared channel can still differ bitwise from a
// fresh one.
void HighLowPassChannel::Clear() noexcept {
    highPass.ClearCurrent();
    lowPass.ClearCurrent();
}

// Member groups made only of 4-byte fields have no padding and are compared
// whole; the bools are compared one by one.
static_assert(sizeof(HighLowPassSettings) == 10 * 4);
// Sixteen sections of seven floats plus eight single fields make 120 values, or 480 bytes; a new
// member or padding breaks the build here.
static_assert(sizeof(FilterCascade) == (4 * FilterCascade::kMaxSections * 7 + 8) * 4);

bool HighLowPassChannel::MatchesBitwise(const HighLowPassChannel& other) const noexcept {
    return SameBits(settings, other.settings) && SameBits(highPass, other.highPass) &&
           SameBits(lowPass, other.lowPass) && designValid == other.designValid &&
           SameBits(currentHighPassHz, other.currentHighPassHz) &&
           SameBits(currentLowPassHz, other.currentLowPassHz) &&
           SameBits(targetHighPassHz, other.targetHighPassHz) &&
           SameBits(targetLowPassHz, other.targetLowPassHz) &&
           SameBits(highPassLevel, other.highPassLevel) &&
           SameBits(lowPassLevel, other.lowPassLevel) &&
           SameBits(rampCoefficient, other.rampCoefficient) &&
           currentHighPassSlope == other.currentHighPassSlope &&
           currentLowPassSlope == other.currentLowPassSlope &&
           targetHighPassSlope == other.targetHighPassSlope &&
           targetLowPassSlope == other.targetLowPassSlope && highPassOn == other.highPassOn &&
           lowPassOn == other.lowPassOn;
}

}  // namespace morvelt::dsp
