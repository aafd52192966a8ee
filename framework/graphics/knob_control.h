#pragma once

#include <string>

#include "framework/graphics/control.h"
#include "framework/graphics/vector_style.h"

namespace morvelt::fw {

// A rotary knob drawn with vector shapes, bound to one parameter.
//
// Look: the style's background over the whole rectangle; the widget is the
// largest centred square of what the label (top) and value (bottom) bands
// leave, times the style's widget fraction. DrawIndicatorTrack draws the
// value arc (from the anchor angle to the current angle, in the style's
// first extra colour, `trackSize` thick) on the widget's outer edge; inside
// it sits the body, a disc in the foreground colour (pressed colour while
// dragged) with a pointer line in the frame colour. Angles: degrees, 0 at
// 12 o'clock, clockwise; the value v in 0..1 sits at a1 + v (a2 - a1).
//
// Mouse: a vertical (or horizontal) drag moves the value by the pointer
// distance / (gearing x the widget's height): full travel takes `gearing`
// knob heights; with Ctrl held ten times as far. The knob notifies on each
// change, inside the gesture the graphics context opened for the press.
// The cursor hides during the drag when the style says so. With the value
// shown and editable, a click on the value text opens a text entry.
class KnobControlBase : public Control {
public:
    KnobControlBase(const Rect& bounds, int paramIdx, std::string label, const VectorStyle& style,
                    bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                    float aAnchor = -135.f, Direction direction = Direction::Vertical, double gearing = 4.0,
                    float trackSize = 2.f);

    void Draw(Canvas& canvas) override;
    void OnMouseDown(float x, float y, const MouseMod& mod) override;
    void OnMouseUp(float x, float y, const MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dx, float dy, const MouseMod& mod) override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;

    // The value's angle.
    float AngleForValue(double value) const noexcept;
    // The square the knob is drawn in.
    Rect WidgetBounds() const;

    const VectorStyle& Style() const noexcept { return style_; }
    float StartAngle() const noexcept { return a1_; }
    float EndAngle() const noexcept { return a2_; }
    float AnchorAngle() const noexcept { return anchor_; }
    float TrackSize() const noexcept { return trackSize_; }
    double Gearing() const noexcept { return gearing_; }
    bool IsPressed() const noexcept { return pressed_; }

protected:
    // The ring behind the value: the base draws the value arc.
    virtual void DrawIndicatorTrack(Canvas& canvas, float angle, float cx, float cy, float radius);
    // Body and pointer.
    virtual void DrawWidget(Canvas& canvas, float angle, float cx, float cy, float radius);

private:
    Rect LabelBounds() const;
    Rect ValueBounds() const;

    std::string label_;
    VectorStyle style_;
    bool valueIsEditable_;
    bool valueInWidget_;
    float a1_, a2_, anchor_;
    Direction direction_;
    double gearing_;
    float trackSize_;
    bool pressed_ = false;
};

}  // namespace morvelt::fw
