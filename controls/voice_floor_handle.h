#pragma once

#include <string>
#include <string_view>

#include "framework/graphics/control.h"

namespace morvelt::controls {

// The "Voice Floor" handle over the input level meter: a dashed line across
// the meter's track at the floor's height on the meter's dB scale, and a
// triangular grip right of the track that the user drags. While pointed at
// or dragged, a label band above the track (or below it) reads
// "floor %.0f dB", or "floor off" at the parameter's minimum. A double
// click types the floor: a number, or "off".
//
// It takes only the points right of the track's right edge (IsHit): a
// click over the track goes to the meter beneath. A press on the grip
// keeps the floor where it is and drags it from there; a press elsewhere
// makes it jump to the pointer. The lowest 2 % of the track is "off".
// Drags are inside the host gesture the graphics context opens for the
// bound parameter.
class VoiceFloorHandle : public fw::Control {
public:
    VoiceFloorHandle(const fw::Rect& bounds, int paramIdx, const fw::Rect& trackRect, float scaleMin, float scaleMax,
                     const fw::TextStyle& labelStyle, const fw::Color& accent, float scale,
                     const fw::Color& offColour, const fw::Color& labelBackground, bool labelAtBottom,
                     const fw::TextStyle& entryStyle);

    void Draw(fw::Canvas& canvas) override;
    bool IsHit(float x, float y) const override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dx, float dy, const fw::MouseMod& mod) override;
    void OnMouseUp(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOut() override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;

    // A pointer height to a value of the parameter; set and notified.
    void DragTo(float y);
    // The height of a level in dB on the scale (clamped to the track).
    float HeightOf(double db) const noexcept;
    // The parameter's value in dB, and whether the floor is off.
    double FloorDb() const;
    bool IsOff() const;
    // The label's band and its text.
    fw::Rect LabelBounds() const noexcept;
    std::string LabelText() const;

    // "off" in any case, with classic white space around it.
    static bool IsOffText(std::string_view text) noexcept;

    const fw::Rect& TrackRect() const noexcept { return track_; }
    bool IsDragging() const noexcept { return dragging_; }
    bool IsHovering() const noexcept { return hovering_; }
    float GrabOffset() const noexcept { return grabOffset_; }

private:
    double ParamMinimum() const;

    fw::Rect track_;
    float scaleMin_;
    float scaleMax_;
    fw::TextStyle labelStyle_;
    fw::Color accent_;
    float scale_;
    fw::Color offColour_;
    fw::Color labelBackground_;
    bool labelAtBottom_;
    fw::TextStyle entryStyle_;
    bool dragging_ = false;
    bool hovering_ = false;
    float grabOffset_ = 0.f;
};

}  // namespace morvelt::controls
