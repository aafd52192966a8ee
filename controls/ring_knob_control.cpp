/*
 * Strokes the background ring first and then lets the framework knob draw over it, leaving the
 * ring out when the track size is not positive.
 */
#include "controls/ring_knob_control.h"

#include "framework/graphics/canvas.h"

namespace morvelt::controls {

void RingKnobControl::DrawIndicatorTrack(fw::Canvas& canvas, float angle, float cx, float cy, float radius) {
    if (TrackSize() > 0.f) canvas.DrawArc(ringColor_, cx, cy, radius, StartAngle(), EndAngle(), &blend_, TrackSize());
    fw::KnobControlBase::DrawIndicatorTrack(canvas, angle, cx, cy, radius);
}

}  // namespace morvelt::controls
