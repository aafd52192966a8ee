/*
 * Paints a flat panel, with the frame drawn after the fill so that it stays visible.
 */
#include "framework/graphics/panel_control.h"

#include "framework/graphics/canvas.h"

namespace morvelt::fw {

PanelControl::PanelControl(const Rect& bounds, const Color& color, bool drawFrame)
    : Control(bounds), color_(color), drawFrame_(drawFrame) {
    SetIgnoreMouse(true);
}

void PanelControl::Draw(Canvas& canvas) {
    canvas.FillRect(color_, GetRect(), &blend_);
    if (drawFrame_) canvas.DrawRect(Color(255, 0, 0, 0), GetRect(), &blend_, 1.f);
}

void PanelControl::SetColor(const Color& c) {
    // Setting the same colour again marks nothing dirty, so repeated calls cost no redraw.
    if (c != color_) {
        color_ = c;
        SetDirty(false);
    }
}

}  // namespace morvelt::fw
