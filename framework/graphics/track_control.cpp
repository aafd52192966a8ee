/*
 * Lays out and paints a set of value bars and tracks which one the pointer is over. Attaching and
 * resizing both rebuild the track rectangles, which drawing and hit testing then read, so until
 * the first layout those rectangles hold only their default values. The hovered track is kept as a
 * single index, with -1 for none, and only a change of that index marks the control dirty.
 */
#include "framework/graphics/track_control.h"

#include <algorithm>

#include "framework/graphics/canvas.h"

namespace morvelt::fw {

// The base class gets one kNoParameter slot per track, so its count and that of tracks_ need the
// same clamp: an nTracks of 0 or less still gives one slot and one rectangle.
TrackControlBase::TrackControlBase(const Rect& bounds, std::string label, const VectorStyle& style, int nTracks,
                                   Direction direction, float trackPadding)
    : Control(bounds, std::vector<int>(static_cast<std::size_t>(std::max(1, nTracks)), kNoParameter)),
      label_(std::move(label)),
      style_(style),
      direction_(direction),
      padding_(std::max(0.f, trackPadding)),
      tracks_(static_cast<std::size_t>(std::max(1, nTracks))) {}

Rect TrackControlBase::LabelBounds() const {
    if (!style_.showLabel || label_.empty()) return Rect();
    return GetRect().TopBand(1.4f * style_.labelText.size);
}

void TrackControlBase::MakeTrackRects(const Rect& bounds) {
    Rect area = bounds;
    // This band has to match LabelBounds, or the label would overlap the bars. With 12-unit label
    // text both use 1.4 * 12 = 16.8 units.
    if (style_.showLabel && !label_.empty()) area = area.WithoutTop(1.4f * style_.labelText.size);
    const int n = NTracks();
    for (int i = 0; i < n; ++i) {
        Rect r = direction_ == Direction::Vertical ? area.Column(i, n) : area.Row(i, n);
        // Padding between neighbours only.
        const float before = i > 0 ? padding_ / 2.f : 0.f, after = i < n - 1 ? padding_ / 2.f : 0.f;
        // Each neighbour gives up half the gap. Three tracks with a padding of 4 lose 0 and 2, 2
        // and 2, 2 and 0, so the outer edges stay flush with the area.
        if (direction_ == Direction::Vertical) {
            r.L += before;
            r.R -= after;
        } else {
            r.T += before;
            r.B -= after;
        }
        SetTrackRect(i, r);
    }
}

void TrackControlBase::OnAttached() { MakeTrackRects(GetRect()); }
void TrackControlBase::OnResize() { MakeTrackRects(GetRect()); }

Rect TrackControlBase::BarRect(const Rect& track, double value) const {
    const auto v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    // y grows downwards, so a vertical bar hangs from B: a value of 0.25 in a track from 0 to 100
    // covers 75 to 100.
    if (direction_ == Direction::Vertical) return Rect(track.L, track.B - v * track.H(), track.R, track.B);
    return Rect(track.L, track.T, track.L + v * track.W(), track.B);
}

void TrackControlBase::DrawTrack(Canvas&, const Rect&, int) {}

void TrackControlBase::Draw(Canvas& canvas) {
    canvas.FillRect(style_.Get(ColorRole::Background), GetRect(), &blend_);
    for (int i = 0; i < NTracks(); ++i) {
        const Rect& t = TrackRect(i);
        canvas.FillRect(trackBackground_, t, &blend_);
        if (i == mouseOverTrack_) canvas.FillRect(style_.Get(ColorRole::Highlight), t, &blend_);
        const Rect bar = BarRect(t, GetValue(i));
        if (bar.H() > 0.f && bar.W() > 0.f) canvas.FillRect(style_.Get(ColorRole::Foreground), bar, &blend_);
        DrawTrack(canvas, t, i);
    }
    if (style_.drawFrame) canvas.DrawRect(style_.Get(ColorRole::Frame), GetRect(), &blend_, style_.frameThickness);
    if (style_.showLabel && !label_.empty()) canvas.DrawText(style_.labelText, label_, LabelBounds(), &blend_);
}

int TrackControlBase::TrackAt(float x, float y) const noexcept {
    for (int i = 0; i < NTracks(); ++i) {
        if (TrackRect(i).Contains(x, y)) return i;
    }
    return -1;
}

void TrackControlBase::SetMouseOverTrack(int track) {
    if (track != mouseOverTrack_) {
        mouseOverTrack_ = track;
        SetDirty(false);
    }
}

void TrackControlBase::OnMouseOver(float x, float y, const MouseMod& mod) {
    SetMouseOverTrack(TrackAt(x, y));
    Control::OnMouseOver(x, y, mod);
}

void TrackControlBase::OnMouseOut() {
    SetMouseOverTrack(-1);
    Control::OnMouseOut();
}

}  // namespace morvelt::fw
