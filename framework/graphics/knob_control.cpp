/*
 * Lays out, paints and drags a knob. The label, value and widget areas are worked out afresh from
 * the current rectangle and style on each call, so painting and hit testing agree. Draw turns the
 * value into one angle and hands it, with a common centre and radius, to the two virtual drawing
 * steps. The mouse handlers are tied together by pressed_: a press that opens the text entry
 * leaves it false, and drags and releases do nothing without it.
 */
#include "framework/graphics/knob_control.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/graphics/canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::fw {
namespace {

float BandHeight(const TextStyle& t) { return 1.4f * t.size; }

}  // namespace

// A gearing of zero or less becomes 1, because OnMouseDrag divides by it.
KnobControlBase::KnobControlBase(const Rect& bounds, int paramIdx, std::string label, const VectorStyle& style,
                                 bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                                 Direction direction, double gearing, float trackSize)
    : Control(bounds, paramIdx),
      label_(std::move(label)),
      style_(style),
      valueIsEditable_(valueIsEditable),
      valueInWidget_(valueInWidget),
      a1_(a1),
      a2_(a2),
      anchor_(aAnchor),
      direction_(direction),
      gearing_(gearing > 0.0 ? gearing : 1.0),
      trackSize_(trackSize) {}

Rect KnobControlBase::LabelBounds() const {
    if (!style_.showLabel || label_.empty()) return Rect();
    return GetRect().TopBand(BandHeight(style_.labelText));
}

Rect KnobControlBase::ValueBounds() const {
    if (!style_.showValue) return Rect();
    if (valueInWidget_) return WidgetBounds().CentredHeight(BandHeight(style_.valueText));
    return GetRect().BottomBand(BandHeight(style_.valueText));
}

// Takes off the same bands that LabelBounds and ValueBounds use, so the texts stay clear of the
// knob. For 60 x 90 with both bands at text size 10, each band is 14 high, 60 x 62 remains, and
// the side is 60 times widgetFrac.
Rect KnobControlBase::WidgetBounds() const {
    Rect area = GetRect();
    if (style_.showLabel && !label_.empty()) area = area.WithoutTop(BandHeight(style_.labelText));
    if (style_.showValue && !valueInWidget_) area = area.WithoutBottom(BandHeight(style_.valueText));
    const float side = std::max(0.f, std::min(area.W(), area.H()) * std::clamp(style_.widgetFrac, 0.f, 1.f));
    return area.Centred(side, side);
}

float KnobControlBase::AngleForValue(double value) const noexcept {
    const double v = std::clamp(value, 0.0, 1.0);
    return static_cast<float>(a1_ + v * (a2_ - a1_));
}

void KnobControlBase::DrawIndicatorTrack(Canvas& canvas, float angle, float cx, float cy, float radius) {
    if (trackSize_ > 0.f)
        canvas.DrawArc(style_.Get(ColorRole::Extra1), cx, cy, radius, anchor_, angle, &blend_, trackSize_);
}

void KnobControlBase::DrawWidget(Canvas& canvas, float angle, float cx, float cy, float radius) {
    // The gap inside the track is 12% of the radius but at least 3: radius 29 with a track of 2
    // gives 29 - 1 - 3.48 = 24.52. Very small knobs end up with no body.
    const float body = std::max(0.f, radius - trackSize_ / 2.f - std::max(3.f, 0.12f * radius));
    if (body <= 0.f) return;
    const Color& fill = style_.Get(pressed_ ? ColorRole::Pressed : ColorRole::Foreground);
    canvas.FillCircle(fill, cx, cy, body, &blend_);
    if (style_.drawFrame) {
        canvas.DrawEllipse(style_.Get(ColorRole::Frame), Rect(cx - body, cy - body, cx + body, cy + body), &blend_,
                           style_.frameThickness);
    }
    // Knob angles start at 12 o'clock while cos and sin start at 3 o'clock, hence the quarter turn
    // back. Angle 0 gives (0, -1), which is up because y grows downwards.
    const double a = (static_cast<double>(angle) - 90.0) * std::numbers::pi / 180.0;
    const float ux = static_cast<float>(std::cos(a)), uy = static_cast<float>(std::sin(a));
    canvas.DrawLine(style_.Get(ColorRole::Frame), cx + ux * body * 0.35f, cy + uy * body * 0.35f,
                    cx + ux * body * 0.85f, cy + uy * body * 0.85f, &blend_, std::max(1.f, 0.08f * body));
}

void KnobControlBase::Draw(Canvas& canvas) {
    canvas.FillRect(style_.Get(ColorRole::Background), GetRect(), &blend_);
    const Rect w = WidgetBounds();
    // Half the track is taken off so that the stroke's outer edge meets the widget's edge: width
    // 60 and track 2 give radius 29, a stroke from 28 to 30.
    const float radius = w.W() / 2.f - trackSize_ / 2.f;
    const float angle = AngleForValue(GetValue(0));
    if (radius > 0.f) {
        DrawIndicatorTrack(canvas, angle, w.MW(), w.MH(), radius);
        DrawWidget(canvas, angle, w.MW(), w.MH(), radius);
    }
    if (style_.showLabel && !label_.empty()) canvas.DrawText(style_.labelText, label_, LabelBounds(), &blend_);
    if (style_.showValue) {
        const EditorDelegate* d = GetDelegate();
        const int p = GetParamIdx(0);
        if (d && d->ValidParam(p)) {
            canvas.DrawText(style_.valueText, d->ParamDisplayTextWithLabel(p, GetValue(0)), ValueBounds(), &blend_);
        }
    }
}

void KnobControlBase::OnMouseDown(float x, float y, const MouseMod&) {
    const EditorDelegate* d = GetDelegate();
    const int p = GetParamIdx(0);
    if (valueIsEditable_ && style_.showValue && GetUI() && d && d->ValidParam(p) && ValueBounds().Contains(x, y)) {
        GetUI()->CreateTextEntry(*this, style_.valueText, ValueBounds(), d->ParamDisplayText(p, GetValue(0)), 0);
        // Leaves before pressed_ is set, so moving the pointer during this click does not turn the
        // knob.
        return;
    }
    pressed_ = true;
    if (style_.hideCursor && GetUI()) GetUI()->HideMouseCursor(true);
    SetDirty(false);
}

void KnobControlBase::OnMouseUp(float, float, const MouseMod&) {
    if (!pressed_) return;
    pressed_ = false;
    if (style_.hideCursor && GetUI()) GetUI()->HideMouseCursor(false);
    SetDirty(false);
}

void KnobControlBase::OnMouseDrag(float, float, float dx, float dy, const MouseMod& mod) {
    if (!pressed_) return;
    const double gearing = mod.C ? gearing_ * 10.0 : gearing_;
    // The floor of 1 keeps the division valid when the widget has no height. At height 50 and
    // gearing 4 the travel is 200, so 10 pixels up add 0.05.
    const double travel = std::max(1.f, WidgetBounds().H()) * gearing;
    const double delta = (direction_ == Direction::Vertical ? -dy : dx) / travel;
    const double v = std::clamp(GetValue(0) + delta, 0.0, 1.0);
    // At either end the clamped value stops changing, and no further notifications go out.
    if (v != GetValue(0)) {
        SetValue(v, 0);
        SetDirty(true, 0);
    }
}

void KnobControlBase::OnTextEntryCompletion(const char* text, int) { ApplyParameterText(GetParamIdx(0), text, 0); }

}  // namespace morvelt::fw
