#pragma once

#include <string>

#include "framework/graphics/control.h"
#include "framework/graphics/vector_style.h"

namespace morvelt::fw {

// A linear slider drawn with vector shapes, bound to one parameter.
//
// Geometry: the track runs along the middle of what the label (top) and
// value (bottom) bands leave, `trackSize` thick, inset by half the handle
// size at both ends so the handle stays inside the control. The handle is
// a `handleSize` square centred on the value's position along the track
// (plus the handle offsets). DrawTrack gets the part of the track that
// represents the value (from the bottom, or the left, up to the handle);
// DrawHandle gets the handle's square.
//
// Mouse: a press on the handle grabs it where it is; a press elsewhere
// moves the value to the pointer first. Dragging then follows the pointer
// one to one along the track (divided by the gearing while Ctrl is held).
// Where the handle is, the slider takes the pointer even under a control
// attached after it that overlaps it (IsHitOverOthers).
// The slider notifies on each change, inside the gesture the graphics
// context opened for the press. A double click changes nothing. With the
// value shown and editable, a click on the value text opens a text entry.
class SliderControlBase : public Control {
public:
    SliderControlBase(const Rect& bounds, int paramIdx, std::string label, const VectorStyle& style,
                      bool valueIsEditable = false, Direction direction = Direction::Vertical, double gearing = 4.0,
                      float handleSize = 8.f, float trackSize = 2.f, bool handleInsideTrack = false,
                      float handleXOffset = 0.f, float handleYOffset = 0.f);

    void Draw(Canvas& canvas) override;
    void OnMouseDown(float x, float y, const MouseMod& mod) override;
    void OnMouseUp(float x, float y, const MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dx, float dy, const MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const MouseMod& mod) override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;
    // The handle takes the pointer over controls attached later.
    bool IsHitOverOthers(float x, float y) const override;

    Rect TrackBounds() const;
    Rect HandleBounds(double value) const;
    // The part of the track from its start to `value`.
    Rect FilledBounds(double value) const;
    // The value at a pointer position (clamped to 0..1).
    double ValueAt(float x, float y) const;

    const VectorStyle& Style() const noexcept { return style_; }
    float HandleSize() const noexcept { return handleSize_; }
    float TrackSize() const noexcept { return trackSize_; }
    double Gearing() const noexcept { return gearing_; }
    Direction GetDirection() const noexcept { return direction_; }
    bool HandleInsideTrack() const noexcept { return handleInsideTrack_; }
    bool IsDragging() const noexcept { return dragging_; }

protected:
    virtual void DrawTrack(Canvas& canvas, const Rect& filledArea);
    virtual void DrawHandle(Canvas& canvas, const Rect& handleBounds);

private:
    Rect ContentBounds() const;
    Rect ValueBounds() const;

    std::string label_;
    VectorStyle style_;
    bool valueIsEditable_;
    Direction direction_;
    double gearing_;
    float handleSize_;
    float trackSize_;
    bool handleInsideTrack_;
    float handleXOffset_, handleYOffset_;
    bool dragging_ = false;
};

}  // namespace morvelt::fw
