/*
 * Draws the pill from the current value and flips that value on a press. Two separate tests drive
 * the look: IsLit picks the colours and takes inversion into account, while IsOn picks the text
 * and does not, so an inverted pill that is off shows its label with a lit dot.
 */
#include "controls/pill_toggle_control.h"

#include "controls/palette.h"
#include "framework/graphics/canvas.h"

namespace morvelt::controls {

PillToggleControl::PillToggleControl(const fw::Rect& bounds, int paramIdx, std::string label, std::string onText,
                                     const fw::TextStyle& style, float scale, const fw::Color& accent, bool inverted)
    : fw::Control(bounds, paramIdx),
      unlitOutline_(WhiteAt(56)),
      litOutline_(WhiteAt(107)),
      litDot_(Opaque(accent)),
      unlitDot_(WhiteAt(56)),
      label_(std::move(label)),
      onText_(std::move(onText)),
      style_(style),
      scale_(scale),
      inverted_(inverted) {}

fw::Rect PillToggleControl::DotBounds() const noexcept {
    const fw::Rect& b = GetRect();
    const float r = b.H() / 2.f;
    // The dot sits 0.6 of the corner radius in from the left. At height 20 and scale 1 that is 6
    // units in, with a dot 5 by 5 centred vertically.
    const float left = b.L + 0.6f * r;
    return fw::Rect(left, b.MH() - 2.5f * scale_, left + 5.f * scale_, b.MH() + 2.5f * scale_);
}

void PillToggleControl::Draw(fw::Canvas& canvas) {
    const fw::Rect& b = GetRect();
    const bool lit = IsLit();
    const float r = b.H() / 2.f;
    canvas.FillRoundRect(kBackground, b, r, &blend_);
    canvas.DrawRoundRect(lit ? litOutline_ : unlitOutline_, b, r, &blend_, 1.f);
    const fw::Rect dot = DotBounds();
    canvas.FillEllipse(lit ? litDot_ : unlitDot_, dot, &blend_);
    // The text area runs from the dot's right edge to the same 0.6 radius inset on the right.
    canvas.DrawText(style_, IsOn() ? onText_ : label_, fw::Rect(dot.R, b.T, b.R - 0.6f * r, b.B), nullptr);
}

void PillToggleControl::OnMouseDown(float, float, const fw::MouseMod&) {
    // Writes exactly 0 or 1, so a value in between, such as 0.7, counts as on and goes to 0.
    SetValue(IsOn() ? 0.0 : 1.0, 0);
    SetDirty(true);
}

}  // namespace morvelt::controls
