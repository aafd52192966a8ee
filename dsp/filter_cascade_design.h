#pragma once

#include <cstdint>

namespace morvelt::dsp {

// One designed section in double precision (a0 normalised to 1).
struct PassSectionDesign {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// A Butterworth high-pass or low-pass of up to eighth order as up to four
// sections; an odd order starts with a first-order section (b2 = a2 = 0).
struct PassCascadeDesign {
    static constexpr int kMaxSections = 4;
    PassSectionDesign sections[kMaxSections];
    std::int32_t sectionCount = 0;
};

// The supported slopes in dB per octave; order = slope / 6.
inline constexpr std::int32_t kPassSlopes[6] = {6, 12, 18, 24, 36, 48};

// The first supported slope not below the request (48 above 48).
std::int32_t SupportedPassSlope(std::int32_t requestedSlope) noexcept;

// Designs the cascade by the bilinear transform (pre-warped at the cutoff), all
// in double. The caller limits the cutoff to a sensible range; a design that
// comes out non-finite anyway (a NaN cutoff or rate) is returned as the unit
// impulse, i.e. with no sections.
PassCascadeDesign DesignPassCascade(bool highPass, double cutoffHz, std::int32_t slope,
                                    double sampleRate) noexcept;

}  // namespace morvelt::dsp
