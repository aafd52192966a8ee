#pragma once

#include <string>

#include "framework/graphics/mouse.h"
#include "framework/graphics/rect.h"

namespace morvelt::fw {

class PopupMenu;

// What the graphics context needs of the window it lives in: the seam
// between the portable toolkit and one windowing system (X11 today). The
// editor window implements it and hands it to Graphics::SetPlatform; with
// none set (tests, offscreen rendering) the context does without.
//
// Rectangles and points are in device pixels of the editor window. UI
// thread only.
class GraphicsPlatform {
public:
    virtual ~GraphicsPlatform() = default;

    virtual void SetCursor(Cursor cursor) = 0;
    virtual void HideCursor(bool hide) = 0;

    // Shows `menu` (the platform keeps its own copy) below `anchor`. The
    // choice, or the dismissal, comes back later through
    // Graphics::PopupMenuClosed. CancelPopupMenu closes it without a result.
    virtual void ShowPopupMenu(const PopupMenu& menu, const Rect& anchor) = 0;
    virtual void CancelPopupMenu() = 0;

    // The host's context menu for a parameter at a point of the window.
    virtual void ShowHostParameterMenu(int paramIndex, float x, float y) = 0;

    // Asks for the window to become `width` x `height`; true when it now has
    // that size.
    virtual bool RequestWindowSize(int width, int height) = 0;

    // A text entry opened / closed: take and give back keyboard focus.
    virtual void TextEntryStarted() = 0;
    virtual void TextEntryEnded() = 0;
};

}  // namespace morvelt::fw
