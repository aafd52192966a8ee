/*
 * Turns a filter type, cutoff, slope and sample rate into normalised section coefficients. The
 * slope is rounded to a supported value, which fixes the order; the order then decides whether a
 * first-order section leads and how many second-order ones follow, all at the same cutoff but each
 * with its own Q. Nothing is kept between calls.
 */
#include "dsp/filter_cascade_design.h"

#include <cmath>

namespace morvelt::dsp {

namespace {

constexpr double kPi = 3.141592653589793;

bool IsFinite(const PassSectionDesign& s) noexcept {
    return std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2) &&
           std::isfinite(s.a1) && std::isfinite(s.a2);
}

}  // namespace

std::int32_t SupportedPassSlope(std::int32_t requestedSlope) noexcept {
    for (std::int32_t slope : kPassSlopes)
        if (slope >= requestedSlope) return slope;
    return kPassSlopes[5];
}

PassCascadeDesign DesignPassCascade(bool highPass, double cutoffHz, std::int32_t slope,
                                    double sampleRate) noexcept {
    // A request of 20 becomes 24, so order 4; zero or less becomes 6, so order 1. The top slope of
    // 48 gives order 8, which exactly fills the four sections.
    const int order = SupportedPassSlope(slope) / 6;
    const double w = cutoffHz * 6.283185307179586 / sampleRate;
    const double c = std::cos(w);
    const double s = std::sin(w);

    PassCascadeDesign design;
    if (order % 2 == 1) {
        const double t = std::tan(w / 2.0);
        const double n = t + 1.0;
        PassSectionDesign& first = design.sections[0];
        if (highPass) {
            first.b0 = 1.0 / n;
            first.b1 = -1.0 / n;
        } else {
            first.b0 = t / n;
            first.b1 = t / n;
        }
        first.b2 = 0.0;
        first.a1 = (t - 1.0) / n;
        first.a2 = 0.0;
        design.sectionCount = 1;
    }
    for (int j = 1; j <= order / 2; ++j) {
        const double theta = (order % 2 == 1) ? j * kPi / order
                                              : (2.0 * j - 1.0) * kPi / (2.0 * order);
        // Each pole pair takes its Q from its angle: order 4 has pi/8 and 3 pi/8, giving about
        // 0.54 and 1.31, while order 3 has pi/3, giving 1.
        const double q = 1.0 / (2.0 * std::cos(theta));
        const double alpha = s / (2.0 * q);
        const double a0 = 1.0 + alpha;
        PassSectionDesign& section = design.sections[design.sectionCount++];
        if (highPass) {
            section.b0 = (1.0 + c) * 0.5 / a0;
            section.b1 = -(1.0 + c) / a0;
        } else {
            section.b0 = (1.0 - c) * 0.5 / a0;
            section.b1 = (1.0 - c) / a0;
        }
        section.b2 = section.b0;
        section.a1 = -2.0 * c / a0;
        section.a2 = (1.0 - alpha) / a0;
    }

    for (int i = 0; i < design.sectionCount; ++i)
        if (!IsFinite(design.sections[i])) return PassCascadeDesign{};
    return design;
}

}  // namespace morvelt::dsp
