#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/graphics/popup_menu.h"
#include "framework/graphics/popup_menu_view.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/x11/xlib_types.h"

namespace morvelt::fw {

class FontSet;

// A pop-up menu on X11: one override-redirect window per open level (the
// menu and the submenus cascading from it), drawn with Cairo, with the
// pointer and the keyboard grabbed while it is open so that a click
// anywhere else dismisses it. It works on its own copy of the menu.
//
// Input: the pointer highlights; a release over an item chooses it (the
// release of the click that opened the menu does not count unless the
// pointer moved over the menu first); resting on an item with a submenu
// opens it; Up/Down move, Right/Left enter and leave submenus, Return
// chooses, Escape or a click outside dismisses. The result is the path of
// item indices from the top level down (empty when dismissed).
class X11PopupMenu {
public:
    using ClosedFunc = std::function<void(const std::vector<int>& path)>;

    X11PopupMenu(Display* display, const FontSet& fonts, ClosedFunc onClosed);
    ~X11PopupMenu();
    X11PopupMenu(const X11PopupMenu&) = delete;
    X11PopupMenu& operator=(const X11PopupMenu&) = delete;

    // Opens below `anchor` (pixels of `owner`), flipped above or moved left
    // where the screen ends. `scale` is pixels per menu unit.
    void Open(const PopupMenu& menu, XWindowId owner, const Rect& anchor, float scale);
    // Closes without a result.
    void Cancel();
    bool IsOpen() const noexcept { return !levels_.empty(); }
    // Handles an event meant for the menu; false when it was not.
    bool HandleEvent(XEvent& event);

private:
    struct Level {
        const PopupMenu* menu;
        PopupMenuView view;
        XWindowId window;
        int x, y, width, height;  // root coordinates, pixels
        int parentItem;           // the item of the level above that opened it
    };

    void OpenLevel(const PopupMenu* menu, int x, int y, int flipY, int parentItem);
    void CloseLevelsAbove(std::size_t keep);
    void CloseAll();
    void Finish(std::vector<int> path);
    void Draw(Level& level);
    // Level and item under a root point (-1 when none).
    bool Locate(int rootX, int rootY, int& level, int& item) const;
    void Hover(int level, int item);
    void ChooseOrOpen(int level, int item, bool byKey);

    Display* display_;
    const FontSet& fonts_;
    ClosedFunc onClosed_;
    std::unique_ptr<PopupMenu> copy_;
    std::vector<Level> levels_;
    float scale_ = 1.f;
    bool grabbed_ = false;
    bool armed_ = false;  // a release may choose
};

}  // namespace morvelt::fw
