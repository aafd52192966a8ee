#pragma once

#include <string>
#include <vector>

#include "framework/graphics/control.h"
#include "framework/graphics/vector_style.h"

namespace morvelt::fw {

// A row of value bars ("tracks"), one unbound value slot per track, drawn
// with vector shapes (meters).
//
// Draw: the style's background over the rectangle; per track its own
// background (transparent unless set), the highlight colour when it is the
// track under the pointer, the bar from the track's start (bottom, or left)
// to its value (clamped to 0..1) in the foreground colour, then DrawTrack
// for anything a derived control adds; last the frame when the style asks
// for one, and the label.
//
// MakeTrackRects lays the tracks out: by default the rectangle below the
// label band split into equal tracks side by side (vertical direction) or
// stacked (horizontal), `trackPadding` apart. It runs when the control is
// attached and whenever its rectangle changes.
class TrackControlBase : public Control {
public:
    TrackControlBase(const Rect& bounds, std::string label, const VectorStyle& style, int nTracks = 1,
                     Direction direction = Direction::Vertical, float trackPadding = 0.f);

    void Draw(Canvas& canvas) override;
    void OnAttached() override;
    void OnResize() override;
    void OnMouseOver(float x, float y, const MouseMod& mod) override;
    void OnMouseOut() override;

    int NTracks() const noexcept { return static_cast<int>(tracks_.size()); }
    const Rect& TrackRect(int i) const noexcept { return tracks_[static_cast<std::size_t>(i)]; }
    // The track at a point, or -1.
    int TrackAt(float x, float y) const noexcept;
    int MouseOverTrack() const noexcept { return mouseOverTrack_; }
    void SetMouseOverTrack(int track);
    void SetTrackBackground(const Color& c) noexcept { trackBackground_ = c; }
    const VectorStyle& Style() const noexcept { return style_; }
    Direction GetDirection() const noexcept { return direction_; }

protected:
    virtual void MakeTrackRects(const Rect& bounds);
    virtual void DrawTrack(Canvas& canvas, const Rect& track, int index);
    // The bar of one track for its value.
    Rect BarRect(const Rect& track, double value) const;
    void SetTrackRect(int i, const Rect& r) { tracks_[static_cast<std::size_t>(i)] = r; }
    float TrackPadding() const noexcept { return padding_; }
    Rect LabelBounds() const;

private:
    std::string label_;
    VectorStyle style_;
    Direction direction_;
    float padding_;
    std::vector<Rect> tracks_;
    Color trackBackground_{0, 0, 0, 0};
    int mouseOverTrack_ = -1;
};

}  // namespace morvelt::fw
