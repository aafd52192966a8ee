/*
 * Draws a held SVG into the control's rectangle, skipping invalid documents, and opts out of mouse
 * input.
 */
#include "framework/graphics/svg_control.h"

#include "framework/graphics/canvas.h"

namespace morvelt::fw {

SvgControl::SvgControl(const Rect& bounds, const Svg& svg) : Control(bounds), svg_(svg) { SetIgnoreMouse(true); }

void SvgControl::Draw(Canvas& canvas) {
    if (svg_.IsValid()) canvas.DrawSvg(svg_, GetRect(), &blend_);
}

}  // namespace morvelt::fw
