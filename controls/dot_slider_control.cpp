/*
 * Draws the slider's track and dot in place of the base class's own, and lets the dot claim the
 * pointer by its round shape. AddDotSlider builds a configured slider and hands it to the graphics
 * object.
 */
#include "controls/dot_slider_control.h"

#include <algorithm>
#include <memory>

#include "framework/graphics/canvas.h"
#include "framework/graphics/graphics.h"

namespace morvelt::controls {

void DotSliderControl::DrawTrack(fw::Canvas& canvas, const fw::Rect& filledArea) {
    // Half the width also serves as the corner radius, which makes the ends round. The filled part
    // shares the same centre line.
    const float half = TrackWidth() / 2.f;
    const fw::Rect track = TrackBounds();
    const float x = track.MW();
    canvas.FillRoundRect(Style().Get(fw::ColorRole::Shadow), fw::Rect(x - half, track.T, x + half, track.B), half,
                         &blend_);
    if (filledArea.H() > 0.f) {
        canvas.FillRoundRect(Style().Get(fw::ColorRole::Extra1),
                             fw::Rect(x - half, filledArea.T, x + half, filledArea.B), half, &blend_);
    }
}

void DotSliderControl::DrawHandle(fw::Canvas& canvas, const fw::Rect& handleBounds) {
    // IsHitOverOthers applies the same minimum of 1, so the hit circle matches the drawn dot.
    const float d = std::max(1.f, DotDiameter());
    const fw::Rect dot = handleBounds.Centred(d, d);
    canvas.FillEllipse(Style().Get(IsDragging() ? fw::ColorRole::Pressed : fw::ColorRole::Foreground), dot, &blend_);
    canvas.DrawEllipse(ringColor_, dot, &blend_, 1.5f);
}

bool DotSliderControl::IsHitOverOthers(float x, float y) const {
    const fw::Rect handle = HandleBounds(GetValue(0));
    const float r = std::max(1.f, DotDiameter()) / 2.f;
    const float dx = x - handle.MW(), dy = y - handle.MH();
    // Tests the circle, not its square: with a diameter of 12, an offset of (3, 4) gives 25
    // against 36 and hits, while (5, 5) gives 50 and misses.
    return dx * dx + dy * dy <= r * r && IsHit(x, y);
}

DotSliderControl* AddDotSlider(fw::Graphics& ui, const fw::VectorStyle& style, float s, float handleFactor,
                               float trackFactor, const fw::Color& ringColor, const fw::Rect& bounds, int paramIdx,
                               int tag) {
    auto slider = std::make_unique<DotSliderControl>(bounds, paramIdx, "", style, true, fw::Direction::Vertical, 4.0,
                                                     handleFactor * s, trackFactor * s, false, 0.f, 0.f);
    slider->SetDotDiameter(handleFactor * s);
    slider->SetTrackWidth(trackFactor * s);
    slider->SetRingColor(ringColor);
    // Ownership moves to ui here, so the caller gets a plain pointer that it must not delete.
    return ui.AttachControl(std::move(slider), tag);
}

}  // namespace morvelt::controls
