/*
 * Shortens a line of text to a width by measuring ever shorter candidates, and keeps the result
 * between draws so that the measuring loop does not run on each one.
 */
#include "controls/fitted_text_control.h"

#include <cmath>

#include "framework/graphics/canvas.h"

namespace morvelt::controls {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9), A9 matches and the lead byte C3
// does not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

float Measure(fw::Canvas& canvas, const fw::TextStyle& style, std::string_view text) {
    fw::Rect bounds;
    return canvas.MeasureText(style, text, bounds);
}

// Only size and font are compared; a change in another style field keeps the cut, though DrawText
// still receives the current style.
bool SameStyle(const fw::TextStyle& a, const fw::TextStyle& b) {
    return a.size == b.size && a.font == b.font;
}

}  // namespace

std::string FitTextToWidth(fw::Canvas& measurer, const fw::TextStyle& style, std::string_view text, float width) {
    if (width >= Measure(measurer, style, text)) return std::string(text);
    std::string work(text);
    for (;;) {
        while (!work.empty() && IsContinuationByte(work.back())) work.pop_back();
        // Removes the lead byte once its continuation bytes are gone, so "aé" becomes "a" in one
        // pass.
        if (!work.empty()) work.pop_back();
        if (work.empty()) return std::string(kEllipsis);
        std::string candidate = work + std::string(kEllipsis);
        if (width >= Measure(measurer, style, candidate)) return candidate;
    }
}

void FittedTextControl::Draw(fw::Canvas& canvas) {
    const fw::Rect& r = GetRect();
    if (!GetBackground().Transparent()) canvas.FillRect(GetBackground(), r, &blend_);
    const std::string& text = GetStr();
    if (text.empty()) {
        shown_.clear();
        return;
    }
    // The width is compared with the one last measured, so small steps add up: 100.0, 100.3, 100.6
    // measures again at 100.6. The negated test also measures again for a NaN width.
    if (text != source_ || !SameStyle(text_, sourceStyle_) || !(std::fabs(r.W() - sourceWidth_) < 0.5f)) {
        source_ = text;
        sourceStyle_ = text_;
        sourceWidth_ = r.W();
        shown_ = FitTextToWidth(canvas, text_, text, r.W());
    }
    canvas.DrawText(text_, shown_, r, &blend_);
}

}  // namespace morvelt::controls
