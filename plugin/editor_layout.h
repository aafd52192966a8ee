#pragma once

#include <memory>

#include "framework/graphics/rect.h"

namespace morvelt::fw {
class Graphics;
}

namespace morvelt {

class MorveltDeFeedback;

// The editor's design frame: every rectangle of the layout is given in these
// units and placed at the layout scale.
inline constexpr int kEditorDesignWidth = 542;
inline constexpr int kEditorDesignHeight = 476;
inline constexpr int kEditorFramesPerSecond = 60;

// min(height / 476, width / 542) of the graphics bounds.
float LayoutScale(const fw::Rect& bounds) noexcept;
// A design rectangle placed in `bounds` at `s`: {L + s x1, T + s y1, L + s x2, T + s y2}.
fw::Rect PlaceDesignRect(const fw::Rect& design, const fw::Rect& bounds, float s) noexcept;

// The plug-in's make-graphics hook: a graphics context of the design size
// at the draw scale that fits the stored editor size (physical pixels) at
// the last reported screen scale, 1 when no size is known.
std::unique_ptr<fw::Graphics> CreateEditorGraphics(MorveltDeFeedback& plugin);

// The plug-in's layout hook (UI thread): on an empty graphics context it
// builds the editor (background, frame, title row with the update notice,
// preset bar and settings menu, sections, filter row with the band strip,
// logo, status line, scrim), on one that holds controls it only places the
// tagged controls anew at the current scale. Either way it stores the
// editor's size in physical pixels and the title's full rectangle in the
// plug-in.
void LayoutEditor(MorveltDeFeedback& plugin, fw::Graphics& ui);

// Installs the two hooks above on the plug-in (its constructor's last step).
void InstallEditorHooks(MorveltDeFeedback& plugin);

}  // namespace morvelt
