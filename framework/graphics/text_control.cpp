/*
 * Shows a read-only string over an optional background and, if asked, resizes the control to the
 * measured text when it is attached and when the string changes.
 */
#include "framework/graphics/text_control.h"

#include "framework/graphics/canvas.h"
#include "framework/graphics/graphics.h"

namespace morvelt::fw {

TextControl::TextControl(const Rect& bounds, std::string_view text, const TextStyle& style, const Color& background,
                         bool sizeToText)
    : Control(bounds), str_(text), background_(background), sizeToText_(sizeToText) {
    text_ = style;
    SetIgnoreMouse(true);
}

void TextControl::OnAttached() { FitToText(); }

void TextControl::FitToText() {
    // Measuring needs the graphics context, so a SetStr before attachment leaves the bounds alone;
    // OnAttached then fits the latest text.
    if (!sizeToText_ || !GetUI()) return;
    Rect bounds = GetRect();
    GetUI()->MeasureText(text_, str_, bounds);
    SetTargetAndDrawRects(bounds);
}

void TextControl::Draw(Canvas& canvas) {
    // A fully transparent background costs no fill call.
    if (!background_.Transparent()) canvas.FillRect(background_, GetRect(), &blend_);
    if (!str_.empty()) canvas.DrawText(text_, str_, GetRect(), &blend_);
}

void TextControl::SetStr(std::string_view text) {
    if (text == str_) return;
    str_.assign(text);
    FitToText();
    SetDirty(false);
}

void TextControl::SetBackground(const Color& c) {
    if (c != background_) {
        background_ = c;
        SetDirty(false);
    }
}

}  // namespace morvelt::fw
