#pragma once

#include <string_view>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/text_style.h"

namespace morvelt::fw {

class Svg;

// What controls draw on. Coordinates, sizes, radii and thicknesses are in
// editor units; the canvas maps them to device pixels (draw scale x screen
// scale). Every call takes an optional blend (null = the colour's own
// alpha). Texts are UTF-8; an implementation that hands them to a library
// makes them valid first.
//
// Angles are in degrees, 0 at 12 o'clock, growing clockwise.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void FillRect(const Color& c, const Rect& r, const Blend* blend) = 0;
    virtual void DrawRect(const Color& c, const Rect& r, const Blend* blend, float thickness) = 0;
    virtual void FillRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend) = 0;
    virtual void DrawRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend, float thickness) = 0;
    virtual void FillEllipse(const Color& c, const Rect& r, const Blend* blend) = 0;
    virtual void DrawEllipse(const Color& c, const Rect& r, const Blend* blend, float thickness) = 0;
    virtual void FillCircle(const Color& c, float cx, float cy, float radius, const Blend* blend) = 0;
    virtual void FillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3,
                              const Blend* blend) = 0;
    virtual void DrawLine(const Color& c, float x1, float y1, float x2, float y2, const Blend* blend,
                          float thickness) = 0;
    virtual void DrawArc(const Color& c, float cx, float cy, float radius, float startDeg, float endDeg,
                         const Blend* blend, float thickness) = 0;

    // Draws `text` in `r` aligned as the style says (horizontally near,
    // centre or far; vertically top, middle or bottom, where middle puts the
    // centre of the font's ascent + descent on the rectangle's mid-y). Text
    // that does not fit overflows; nothing is clipped.
    virtual void DrawText(const TextStyle& style, std::string_view text, const Rect& r, const Blend* blend) = 0;
    // The horizontal advance of `text` in the style's font and size.
    // `bounds` becomes the text's box (advance x the font's ascent +
    // descent) aligned inside the rectangle passed in, as DrawText would
    // place it.
    virtual float MeasureText(const TextStyle& style, std::string_view text, Rect& bounds) = 0;

    // Draws the SVG scaled to fit `r`, keeping its aspect, centred.
    virtual void DrawSvg(const Svg& svg, const Rect& r, const Blend* blend) = 0;

    // Restricts drawing to `r` until the matching PopClip.
    virtual void PushClip(const Rect& r) = 0;
    virtual void PopClip() = 0;
};

}  // namespace morvelt::fw
