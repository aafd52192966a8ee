#pragma once

#include <optional>
#include <vector>

#include "framework/graphics/graphics_platform.h"
#include "framework/graphics/popup_menu.h"

namespace morvelt::testing {

// A GraphicsPlatform that records what the graphics context asks of the
// window. Pop-ups stay "open" until the test closes them through
// Graphics::PopupMenuClosed.
class FakePlatform : public fw::GraphicsPlatform {
public:
    std::vector<fw::Cursor> cursors;
    std::vector<bool> cursorHides;
    std::optional<fw::PopupMenu> shownMenu;  // the copy of the open menu
    fw::Rect menuAnchor;
    int menusShown = 0;
    int menusCancelled = 0;
    struct HostMenu {
        int param;
        float x, y;
    };
    std::vector<HostMenu> hostMenus;
    std::vector<std::pair<int, int>> sizeRequests;
    bool acceptSize = true;
    int entriesStarted = 0;
    int entriesEnded = 0;

    void SetCursor(fw::Cursor cursor) override { cursors.push_back(cursor); }
    void HideCursor(bool hide) override { cursorHides.push_back(hide); }
    void ShowPopupMenu(const fw::PopupMenu& menu, const fw::Rect& anchor) override {
        shownMenu = menu;
        menuAnchor = anchor;
        ++menusShown;
    }
    void CancelPopupMenu() override {
        shownMenu.reset();
        ++menusCancelled;
    }
    void ShowHostParameterMenu(int paramIndex, float x, float y) override { hostMenus.push_back({paramIndex, x, y}); }
    bool RequestWindowSize(int width, int height) override {
        sizeRequests.emplace_back(width, height);
        return acceptSize;
    }
    void TextEntryStarted() override { ++entriesStarted; }
    void TextEntryEnded() override { ++entriesEnded; }
};

}  // namespace morvelt::testing
