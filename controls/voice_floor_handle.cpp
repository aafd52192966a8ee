/*
 * Maps one parameter between decibels, a height on the meter track and text. The control's
 * normalized value is the source: FloorDb converts it, and HeightOf, IsOff and LabelText build on
 * that. Mouse drags go the other way through DragTo, which sets the value and notifies, while
 * typed text goes through SetParameterFromText. The dragging and hovering flags only decide
 * whether the label band is drawn.
 */
#include "controls/voice_floor_handle.h"

#include <algorithm>
#include <cmath>

#include "controls/typed_value_entry.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/number_text.h"

namespace morvelt::controls {

namespace {

// Compares against fixed characters, so neither the locale nor a negative char value matters.
constexpr bool IsClassicSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A typed floor is at most this many code points long.
constexpr int kEntryLength = 16;

}  // namespace

VoiceFloorHandle::VoiceFloorHandle(const fw::Rect& bounds, int paramIdx, const fw::Rect& trackRect, float scaleMin,
                                   float scaleMax, const fw::TextStyle& labelStyle, const fw::Color& accent,
                                   float scale, const fw::Color& offColour, const fw::Color& labelBackground,
                                   bool labelAtBottom, const fw::TextStyle& entryStyle)
    : fw::Control(bounds, paramIdx),
      track_(trackRect),
      scaleMin_(scaleMin),
      scaleMax_(scaleMax),
      labelStyle_(labelStyle),
      accent_(accent.WithAlpha(255)),
      scale_(scale),
      offColour_(offColour),
      labelBackground_(labelBackground),
      labelAtBottom_(labelAtBottom),
      entryStyle_(entryStyle) {}

// ----- values -----

double VoiceFloorHandle::ParamMinimum() const {
    const fw::EditorDelegate* d = GetDelegate();
    // Without a valid parameter the bottom of the scale stands in, which is also what FloorDb
    // returns then, so the handle reads as off.
    return d && d->ValidParam(GetParamIdx(0)) ? d->ParamMin(GetParamIdx(0)) : static_cast<double>(scaleMin_);
}

double VoiceFloorHandle::FloorDb() const {
    const fw::EditorDelegate* d = GetDelegate();
    if (!d || !d->ValidParam(GetParamIdx(0))) return scaleMin_;
    return d->ParamFromNormalized(GetParamIdx(0), GetValue(0));
}

// The small tolerance absorbs rounding from the trip through the normalized value, which could
// leave the minimum a hair too high.
bool VoiceFloorHandle::IsOff() const { return FloorDb() <= ParamMinimum() + 0.000001; }

float VoiceFloorHandle::HeightOf(double db) const noexcept {
    // The fraction runs from 0 at the top (scaleMax_) to 1 at the bottom. On a scale of -60 to 0
    // dB, -15 gives 0.25, which on a track from 100 to 300 is height 150. The divisor is at least
    // 1, so equal scale ends cannot divide by zero.
    const double frac =
        std::clamp((static_cast<double>(scaleMax_) - db) / std::max(1.0, static_cast<double>(scaleMax_ - scaleMin_)),
                   0.0, 1.0);
    return track_.T + (track_.B - track_.T) * static_cast<float>(frac);
}

fw::Rect VoiceFloorHandle::LabelBounds() const noexcept {
    const fw::Rect& b = GetRect();
    return labelAtBottom_ ? fw::Rect(b.L, track_.B, b.R, b.B) : fw::Rect(b.L, b.T, b.R, track_.T);
}

std::string VoiceFloorHandle::LabelText() const {
    return IsOff() ? std::string("floor off") : "floor " + fw::FormatFixed(FloorDb(), 0) + " dB";
}

// ----- drawing -----

void VoiceFloorHandle::Draw(fw::Canvas& canvas) {
    const float s = scale_;
    const float y = HeightOf(FloorDb());
    const fw::Color& colour = IsOff() ? offColour_ : accent_;
    const float end = track_.R + 2.f * s;
    // Dashes of 3 s with gaps of 3 s; a step that does not advance would
    // never end, so the scale is at least a hair above 0.
    const float step = std::max(6.f * s, 0.01f);
    for (float x = track_.L - 2.f * s; x < end; x += step) {
        // The last dash is cut at the end: with s = 1 and a track from 10 to 30, dashes start at
        // 8, 14, 20 and 26, and none passes 32.
        canvas.DrawLine(colour, x, y, std::min(x + 3.f * s, end), y, &blend_, s);
    }
    const float tip = track_.R + 3.f * s;
    canvas.FillTriangle(colour, tip, y, tip + 12.8f * s, y - 8.f * s, tip + 12.8f * s, y + 8.f * s, &blend_);
    if (dragging_ || hovering_) {
        const fw::Rect band = LabelBounds();
        canvas.FillRect(labelBackground_, band, &blend_);
        canvas.DrawText(labelStyle_, LabelText(), band, &blend_);
    }
}

// ----- mouse -----

bool VoiceFloorHandle::IsHit(float x, float y) const { return x >= track_.R && GetTargetRect().Contains(x, y); }

void VoiceFloorHandle::DragTo(float y) {
    const float frac = std::clamp((y - track_.T) / std::max(1.f, track_.B - track_.T), 0.f, 1.f);
    // On a scale of -60 to 0, fraction 0.5 gives -30 dB, while 0.99 skips the formula and gives
    // the parameter's own minimum, which may differ from scaleMin_.
    double value = frac > 0.98f ? ParamMinimum() : scaleMax_ - std::max(1.f, scaleMax_ - scaleMin_) * frac;
    const fw::EditorDelegate* d = GetDelegate();
    if (!d || !d->ValidParam(GetParamIdx(0))) return;
    // The meter's scale may reach beyond the parameter's range, so the value is limited before it
    // is normalized.
    value = std::clamp(value, d->ParamMin(GetParamIdx(0)), d->ParamMax(GetParamIdx(0)));
    SetValue(d->ParamToNormalized(GetParamIdx(0), value), 0);
    SetDirty(true);
}

void VoiceFloorHandle::OnMouseDown(float, float y, const fw::MouseMod&) {
    dragging_ = true;
    const float grip = HeightOf(FloorDb());
    // The tolerance equals half the height of the drawn triangle, and only the vertical distance
    // counts.
    if (std::fabs(y - grip) <= 8.f * scale_) {
        // Keeps the distance from pointer to floor for the whole drag: floor at 150 and press at
        // 154 store -4, so moving to 164 puts the floor at 160. Nothing is sent until the pointer
        // moves.
        grabOffset_ = grip - y;
        SetDirty(false);
    } else {
        grabOffset_ = 0.f;
        DragTo(y);
    }
}

void VoiceFloorHandle::OnMouseDrag(float, float y, float, float, const fw::MouseMod&) { DragTo(y + grabOffset_); }

void VoiceFloorHandle::OnMouseUp(float, float, const fw::MouseMod&) {
    dragging_ = false;
    SetDirty(false);
}

void VoiceFloorHandle::OnMouseOver(float x, float y, const fw::MouseMod& mod) {
    hovering_ = true;
    fw::Control::OnMouseOver(x, y, mod);
    SetDirty(false);
}

void VoiceFloorHandle::OnMouseOut() {
    dragging_ = false;
    hovering_ = false;
    fw::Control::OnMouseOut();
    SetDirty(false);
}

// ----- typed entry -----

void VoiceFloorHandle::OnMouseDblClick(float, float, const fw::MouseMod&) {
    // Cleared before the early return below, so a double click ends the drag state even when no
    // entry opens.
    dragging_ = false;
    // The entry starts with one decimal although the label shows whole decibels; "off" is a text
    // that IsOffText accepts back.
    const std::string text = IsOff() ? std::string("off") : fw::FormatFixed(FloorDb(), 1);
    fw::Graphics* ui = GetUI();
    if (ui == nullptr || ui->IsInTextEntry()) return;
    SetTextEntryLength(kEntryLength);
    ui->CreateTextEntry(*this, entryStyle_, LabelBounds(), text, -1);
}

// Trims the view without copying, then needs exactly three characters: " OFF " matches, "off."
// does not. The length test comes first, so the indexing stays inside the text.
bool VoiceFloorHandle::IsOffText(std::string_view text) noexcept {
    while (!text.empty() && IsClassicSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsClassicSpace(text.back())) text.remove_suffix(1);
    return text.size() == 3 && Lower(text[0]) == 'o' && Lower(text[1]) == 'f' && Lower(text[2]) == 'f';
}

void VoiceFloorHandle::OnTextEntryCompletion(const char* text, int) {
    if (text != nullptr) {
        if (IsOffText(text)) {
            // Off takes the same route as a number, as text with three decimals (a minimum of -60
            // becomes "-60.000"), so it too is one complete host edit.
            SetParameterFromText(*this, GetParamIdx(0), fw::FormatFixed(ParamMinimum(), 3).c_str(), false);
        } else {
            SetParameterFromText(*this, GetParamIdx(0), text, false);
        }
    }
    // Redraws for a null or unreadable text too, when no value has changed.
    SetDirty(false);
}

}  // namespace morvelt::controls
