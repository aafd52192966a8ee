#pragma once

#include "framework/graphics/color.h"

namespace morvelt::controls {

// The editor's white: (alpha, 250, 250, 250). "White at alpha 56" is
// WhiteAt(56).
constexpr fw::Color WhiteAt(int alpha) { return fw::Color(alpha, 250, 250, 250); }
inline constexpr fw::Color kWhite = WhiteAt(255);

// A colour taken at full opacity (the accent colour everywhere).
constexpr fw::Color Opaque(const fw::Color& c) { return c.WithAlpha(255); }

}  // namespace morvelt::controls
