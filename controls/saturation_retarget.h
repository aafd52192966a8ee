#pragma once

namespace morvelt::fw {
class EditorDelegate;
class Graphics;
}  // namespace morvelt::fw

namespace morvelt::controls {

// Points the saturation knob (tag SaturationKnob) and its caption (tag
// SaturationCaption) at "Top Saturation" (18) when "BEEF Knob" (21) is High
// (its value, truncated, is 1), else at "Saturation" (14): each control
// that exists gets slot 0 bound to that parameter, shows its current value
// (set as a value from the plug-in: the host hears nothing) and is marked
// for redrawing. Does nothing without an editor (ui null).
//
// UI thread only: it touches the editor's controls. A request that arrives
// on another thread (a state recall on the host's loader thread) goes
// through a fw::DeferredUiRequest and runs from the idle routine.
void RetargetSaturationKnob(fw::Graphics* ui, const fw::EditorDelegate& params);

}  // namespace morvelt::controls
