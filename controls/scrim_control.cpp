/*
 * Covers its rectangle with one colour or draws nothing, depending on the bound value in slot 0;
 * exactly 0.5 draws nothing.
 */
#include "controls/scrim_control.h"

#include "framework/graphics/canvas.h"

namespace morvelt::controls {

ScrimControl::ScrimControl(const fw::Rect& bounds, int paramIdx, const fw::Color& color)
    : fw::Control(bounds, paramIdx), color_(color) {
    SetIgnoreMouse(true);
}

void ScrimControl::Draw(fw::Canvas& canvas) {
    if (GetValue(0) > 0.5) canvas.FillRect(color_, GetRect(), nullptr);
}

}  // namespace morvelt::controls
