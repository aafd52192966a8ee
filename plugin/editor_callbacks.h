#pragma once

#include <functional>
#include <memory>

#include "controls/preset_bar_control.h"
#include "framework/graphics/rect.h"

namespace morvelt::controls {
class BandStripControl;
class KebabMenuControl;
class UpdatePillControl;
}  // namespace morvelt::controls

namespace morvelt {

class MorveltDeFeedback;

// The callbacks through which the editor's controls act on the instance and
// its services. Each captures a raw pointer (the plug-in or a control); the
// controls that hold them are destroyed with the editor, which the plug-in
// outlives. UI thread only.

// The settings-menu owner with its logging, window-scale, accent-colour and
// input-mode callbacks bound to `plugin` and the version line "Quelmar
// <version>". Its update section is bound by BindUpdateSection.
std::unique_ptr<controls::KebabMenuControl> MakeSettingsMenuOwner(MorveltDeFeedback& plugin);

// The menu's "Check for updates" item (ticked while checks are on) and its
// separator, acting on the update check of `pill`: choosing the item
// switches checking and marks the pill dirty so that its next redraw test
// reads the new state.
void BindUpdateSection(controls::KebabMenuControl& owner, controls::UpdatePillControl& pill);

// The preset bar's nine callbacks, bound to `plugin` and the preset store.
controls::PresetBarCallbacks MakePresetBarCallbacks(MorveltDeFeedback& plugin);

// The preset bar's settings button: rebuilds the owner's menu from the
// current settings and pops it up at the button with the owner as receiver.
std::function<void(const fw::Rect&)> OpenSettingsMenu(controls::KebabMenuControl& owner);

// The right-click handler of the filter row: the band strip's slope menu of
// `band` (0 high-pass, 1 low-pass) at the clicked control's rectangle.
std::function<void(const fw::Rect&)> SlopeMenuOnRightClick(controls::BandStripControl& strip, int band);

// The settings menu's actions on the plug-in.
// An accent colour row (outside 0..5: row 0); a change rebuilds the editor
// (from the next idle tick) and marks the project dirty.
void SetAccentColour(MorveltDeFeedback& plugin, int index);
// 1: left channel only, anything else: auto; a change marks the project dirty.
void SetInputMode(MorveltDeFeedback& plugin, int mode);
// Switches diagnostic logging and stores the choice in preferences.ini.
void SetLogging(MorveltDeFeedback& plugin, bool on);

// The update pill's rectangle-changed callback: narrows the title so that
// it ends before the notice (by 8/28 of the pill's height), never beyond
// its full rectangle; an empty pill gives the title its full rectangle back.
// Nothing without an open editor or a title.
void FitTitleBesidePill(MorveltDeFeedback& plugin, const fw::Rect& pill);

}  // namespace morvelt
