#pragma once

#include "controls/palette.h"
#include "framework/graphics/knob_control.h"

namespace morvelt::controls {

// A rotary knob with a full background ring: before the framework knob's
// value arc it strokes the whole sweep (start to end angle) in the ring
// colour, as thick as the knob's track. All mouse handling is the
// framework knob's.
class RingKnobControl : public fw::KnobControlBase {
public:
    using fw::KnobControlBase::KnobControlBase;

    void SetRingColor(const fw::Color& c) { ringColor_ = c; }
    const fw::Color& RingColor() const noexcept { return ringColor_; }

protected:
    void DrawIndicatorTrack(fw::Canvas& canvas, float angle, float cx, float cy, float radius) override;

private:
    fw::Color ringColor_ = WhiteAt(56);
};

}  // namespace morvelt::controls
