#pragma once

#include "framework/graphics/slider_control.h"

namespace morvelt::fw {
class Graphics;
}

namespace morvelt::controls {

// A vertical slider drawn as a thin rounded track (the style's shadow
// colour) filled up to the value (first extra colour), with a round dot
// (foreground colour, pressed colour while dragged) outlined in the ring
// colour. All mouse handling is the framework slider's; where the dot is
// drawn, the slider takes the pointer before any control over it.
class DotSliderControl : public fw::SliderControlBase {
public:
    using fw::SliderControlBase::SliderControlBase;

    void SetDotDiameter(float d) { dotDiameter_ = d; }
    void SetTrackWidth(float w) { trackWidth_ = w; }
    void SetRingColor(const fw::Color& c) { ringColor_ = c; }
    float DotDiameter() const noexcept { return dotDiameter_ < 0.f ? HandleSize() : dotDiameter_; }
    float TrackWidth() const noexcept { return trackWidth_ < 0.f ? TrackSize() : trackWidth_; }
    const fw::Color& RingColor() const noexcept { return ringColor_; }
    // The drawn dot takes the pointer over controls attached later (a knob
    // or caption that overlaps the slider's ends).
    bool IsHitOverOthers(float x, float y) const override;

protected:
    void DrawTrack(fw::Canvas& canvas, const fw::Rect& filledArea) override;
    void DrawHandle(fw::Canvas& canvas, const fw::Rect& handleBounds) override;

private:
    float dotDiameter_ = -1.f;  // negative: the handle size
    float trackWidth_ = -1.f;   // negative: the track size
    fw::Color ringColor_{255, 20, 20, 20};
};

// The layout's way of making the three amount sliders: a DotSliderControl
// with an empty label, `style`, value editable by typing, vertical, gearing
// 4, handle size handleFactor x s, track size trackFactor x s, handle not
// inside the track, no handle offsets; dot diameter handleFactor x s, track
// width trackFactor x s, `ringColor`; attached under `tag`. No caption.
DotSliderControl* AddDotSlider(fw::Graphics& ui, const fw::VectorStyle& style, float s, float handleFactor,
                               float trackFactor, const fw::Color& ringColor, const fw::Rect& bounds, int paramIdx,
                               int tag);

}  // namespace morvelt::controls
