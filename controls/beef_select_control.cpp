/*
 * Shows a two-state parameter as a pair of square boxes and turns a click into a value of 0 or 1.
 * Drawing and hit testing share the same two box functions, so the painted area is also the
 * clickable one. The choice is held in the control's value, not in a member here, and IsHigh reads
 * it with a threshold of 0.5.
 */
#include "controls/beef_select_control.h"

#include "controls/palette.h"
#include "framework/graphics/canvas.h"

namespace morvelt::controls {

BeefSelectControl::BeefSelectControl(const fw::Rect& bounds, int paramIdx, const fw::Color& accent,
                                     const fw::TextStyle& captionStyle, const fw::TextStyle& outlinedLetterStyle,
                                     const fw::TextStyle& filledLetterStyle, float boxSize, float cornerRadius)
    : fw::Control(bounds, paramIdx),
      accent_(Opaque(accent)),
      captionStyle_(captionStyle),
      outlinedLetterStyle_(outlinedLetterStyle),
      filledLetterStyle_(filledLetterStyle),
      boxSize_(boxSize),
      cornerRadius_(cornerRadius) {}

fw::Rect BeefSelectControl::LeftBox() const noexcept {
    // The box is centred on the rectangle's middle height: with boxSize_ 20 and a middle of 120 it
    // spans 110 to 130.
    const fw::Rect& b = GetRect();
    return fw::Rect(b.L, b.MH() - boxSize_ / 2.f, b.L + boxSize_, b.MH() + boxSize_ / 2.f);
}

fw::Rect BeefSelectControl::RightBox() const noexcept {
    const fw::Rect& b = GetRect();
    return fw::Rect(b.R - boxSize_, b.MH() - boxSize_ / 2.f, b.R, b.MH() + boxSize_ / 2.f);
}

void BeefSelectControl::Draw(fw::Canvas& canvas) {
    // The caption goes first, so the boxes are painted over it wherever they meet.
    canvas.DrawText(captionStyle_, "BEEF", GetRect(), nullptr);
    const fw::Rect selected = IsHigh() ? RightBox() : LeftBox();
    const fw::Rect other = IsHigh() ? LeftBox() : RightBox();
    const char* selectedLetter = IsHigh() ? "H" : "L";
    const char* otherLetter = IsHigh() ? "L" : "H";
    canvas.DrawRoundRect(accent_, other, cornerRadius_, nullptr, 1.f);
    canvas.DrawText(outlinedLetterStyle_, otherLetter, other, nullptr);
    canvas.FillRoundRect(accent_, selected, cornerRadius_, nullptr);
    canvas.DrawText(filledLetterStyle_, selectedLetter, selected, nullptr);
}

void BeefSelectControl::OnMouseDown(float x, float y, const fw::MouseMod&) {
    double chosen = 0.0;
    if (LeftBox().Contains(x, y)) {
        chosen = 0.0;
    } else if (RightBox().Contains(x, y)) {
        chosen = 1.0;
    } else {
        return;
    }
    if (chosen == GetValue(0)) return;
    SetValue(chosen, 0);
    SetDirty(true);
}

}  // namespace morvelt::controls
