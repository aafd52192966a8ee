/*
 * Draws a linear slider and turns pointer input into a normalised value from 0 to 1. The geometry
 * starts from the control's rectangle: the text bands come off it, the rest gives the track, and
 * the fill, the handle and the pointer-to-value mapping all derive from that track, so drawing and
 * hit testing agree. A press sets dragging_, which the drag and release handlers require before
 * they act and which also selects the handle's colour.
 */
#include "framework/graphics/slider_control.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::fw {
namespace {

// Shared by the layout and the text drawing, so the space reserved equals the space drawn in: a
// text size of 10 gives a band of 14.
float BandHeight(const TextStyle& t) { return 1.4f * t.size; }

}  // namespace

// A gearing that is not positive becomes 1, since OnMouseDrag divides by it; negative sizes become
// 0.
SliderControlBase::SliderControlBase(const Rect& bounds, int paramIdx, std::string label, const VectorStyle& style,
                                     bool valueIsEditable, Direction direction, double gearing, float handleSize,
                                     float trackSize, bool handleInsideTrack, float handleXOffset, float handleYOffset)
    : Control(bounds, paramIdx),
      label_(std::move(label)),
      style_(style),
      valueIsEditable_(valueIsEditable),
      direction_(direction),
      gearing_(gearing > 0.0 ? gearing : 1.0),
      handleSize_(std::max(0.f, handleSize)),
      trackSize_(std::max(0.f, trackSize)),
      handleInsideTrack_(handleInsideTrack),
      handleXOffset_(handleXOffset),
      handleYOffset_(handleYOffset) {}

Rect SliderControlBase::ContentBounds() const {
    Rect area = GetRect();
    if (style_.showLabel && !label_.empty()) area = area.WithoutTop(BandHeight(style_.labelText));
    if (style_.showValue) area = area.WithoutBottom(BandHeight(style_.valueText));
    return area;
}

// With no value shown this is the rectangle of four zeros, which contains no point.
Rect SliderControlBase::ValueBounds() const {
    if (!style_.showValue) return Rect();
    return GetRect().BottomBand(BandHeight(style_.valueText));
}

// Limiting both ends to the midpoint keeps the track from inverting when the content is shorter
// than the handle. Content from 0 to 100 with a handle of 8 gives 4 to 96; content from 0 to 6
// gives 3 to 3, a track of no length.
Rect SliderControlBase::TrackBounds() const {
    const Rect c = ContentBounds();
    const float half = handleSize_ / 2.f;
    if (direction_ == Direction::Vertical) {
        const float t = std::min(c.T + half, c.MH()), b = std::max(c.B - half, c.MH());
        return Rect(c.MW() - trackSize_ / 2.f, t, c.MW() + trackSize_ / 2.f, b);
    }
    const float l = std::min(c.L + half, c.MW()), r = std::max(c.R - half, c.MW());
    return Rect(l, c.MH() - trackSize_ / 2.f, r, c.MH() + trackSize_ / 2.f);
}

Rect SliderControlBase::FilledBounds(double value) const {
    const Rect t = TrackBounds();
    const auto v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    if (direction_ == Direction::Vertical) return Rect(t.L, t.B - v * t.H(), t.R, t.B);
    return Rect(t.L, t.T, t.L + v * t.W(), t.B);
}

// The offsets move only this square; the track, the fill and ValueAt ignore them.
Rect SliderControlBase::HandleBounds(double value) const {
    const Rect t = TrackBounds();
    const auto v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    const float cx = (direction_ == Direction::Vertical ? t.MW() : t.L + v * t.W()) + handleXOffset_;
    const float cy = (direction_ == Direction::Vertical ? t.B - v * t.H() : t.MH()) + handleYOffset_;
    const float h = handleSize_ / 2.f;
    return Rect(cx - h, cy - h, cx + h, cy + h);
}

bool SliderControlBase::IsHitOverOthers(float x, float y) const {
    return HandleBounds(GetValue(0)).Contains(x, y) && IsHit(x, y);
}

// The inverse of the fill: on a vertical track from 4 to 96, y = 73 gives (96 - 73) / 92 = 0.25. A
// track without length gives 0 instead of dividing by zero.
double SliderControlBase::ValueAt(float x, float y) const {
    const Rect t = TrackBounds();
    double v = 0.0;
    if (direction_ == Direction::Vertical) {
        v = t.H() > 0.f ? (t.B - y) / t.H() : 0.0;
    } else {
        v = t.W() > 0.f ? (x - t.L) / t.W() : 0.0;
    }
    return std::clamp(v, 0.0, 1.0);
}

void SliderControlBase::DrawTrack(Canvas& canvas, const Rect& filledArea) {
    canvas.FillRect(style_.Get(ColorRole::Shadow), TrackBounds(), &blend_);
    if (filledArea.H() > 0.f && filledArea.W() > 0.f)
        canvas.FillRect(style_.Get(ColorRole::Extra1), filledArea, &blend_);
}

void SliderControlBase::DrawHandle(Canvas& canvas, const Rect& handleBounds) {
    canvas.FillEllipse(style_.Get(dragging_ ? ColorRole::Pressed : ColorRole::Foreground), handleBounds, &blend_);
    if (style_.drawFrame)
        canvas.DrawEllipse(style_.Get(ColorRole::Frame), handleBounds, &blend_, style_.frameThickness);
}

void SliderControlBase::Draw(Canvas& canvas) {
    canvas.FillRect(style_.Get(ColorRole::Background), GetRect(), &blend_);
    const double v = GetValue(0);
    DrawTrack(canvas, FilledBounds(v));
    DrawHandle(canvas, HandleBounds(v));
    if (style_.showLabel && !label_.empty()) {
        canvas.DrawText(style_.labelText, label_, GetRect().TopBand(BandHeight(style_.labelText)), &blend_);
    }
    if (style_.showValue) {
        const EditorDelegate* d = GetDelegate();
        const int p = GetParamIdx(0);
        if (d && d->ValidParam(p)) {
            canvas.DrawText(style_.valueText, d->ParamDisplayTextWithLabel(p, v), ValueBounds(), &blend_);
        }
    }
}

void SliderControlBase::OnMouseDown(float x, float y, const MouseMod&) {
    const EditorDelegate* d = GetDelegate();
    const int p = GetParamIdx(0);
    // Returns before dragging_ is set, so the drag and release that follow this press do nothing.
    if (valueIsEditable_ && style_.showValue && GetUI() && d && d->ValidParam(p) && ValueBounds().Contains(x, y)) {
        GetUI()->CreateTextEntry(*this, style_.valueText, ValueBounds(), d->ParamDisplayText(p, GetValue(0)), 0);
        return;
    }
    dragging_ = true;
    if (style_.hideCursor && GetUI()) GetUI()->HideMouseCursor(true);
    // Grabbing the handle off its centre must not make the value jump, so only a press outside it
    // goes through ValueAt.
    if (!HandleBounds(GetValue(0)).Contains(x, y)) {
        const double v = ValueAt(x, y);
        if (v != GetValue(0)) {
            SetValue(v, 0);
            SetDirty(true, 0);
            return;
        }
    }
    // The value is unchanged, but the handle now needs its pressed colour.
    SetDirty(false);
}

void SliderControlBase::OnMouseDblClick(float, float, const MouseMod&) {
    // A press that moves nothing: the drag may go on from here.
    dragging_ = true;
    if (style_.hideCursor && GetUI()) GetUI()->HideMouseCursor(true);
    SetDirty(false);
}

void SliderControlBase::OnMouseUp(float, float, const MouseMod&) {
    if (!dragging_) return;
    dragging_ = false;
    if (style_.hideCursor && GetUI()) GetUI()->HideMouseCursor(false);
    SetDirty(false);
}

void SliderControlBase::OnMouseDrag(float, float, float dx, float dy, const MouseMod& mod) {
    if (!dragging_) return;
    const Rect t = TrackBounds();
    // At least 1, so a collapsed track cannot cause a division by zero.
    const float length = std::max(1.f, direction_ == Direction::Vertical ? t.H() : t.W());
    // Upward movement has a negative dy and raises a vertical slider: dy = -23 on a length of 92
    // adds 0.25, or 0.0625 with Ctrl at a gearing of 4.
    double delta = (direction_ == Direction::Vertical ? -dy : dx) / length;
    if (mod.C) delta /= gearing_;
    // Movement past an end is dropped, not stored, so reversing the pointer moves the value at
    // once.
    const double v = std::clamp(GetValue(0) + delta, 0.0, 1.0);
    if (v != GetValue(0)) {
        SetValue(v, 0);
        SetDirty(true, 0);
    }
}

// Completes the entry opened by OnMouseDown.
void SliderControlBase::OnTextEntryCompletion(const char* text, int) { ApplyParameterText(GetParamIdx(0), text, 0); }

}  // namespace morvelt::fw
