#pragma once

#include <array>
#include <memory>

#include "framework/graphics/graphics_platform.h"
#include "framework/graphics/native_window.h"
#include "framework/graphics/x11/x11_popup_menu.h"
#include "framework/graphics/x11/xlib_types.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_device cairo_device_t;

namespace morvelt::fw {

class Graphics;

// The editor's window on X11: a child of the host's window on a
// connection of its own, drawn from a back buffer (a Cairo image at the
// window's pixel size) that the graphics context paints at its total
// scale. Pointer and key events become Graphics calls; double clicks are
// the graphics context's business (X11 has none). It implements the
// graphics context's platform: cursors (the standard X font cursors),
// pop-up menus (X11PopupMenu), keyboard focus for the text entry, and
// size requests (through NativeWindow::requestSize, else by resizing
// itself).
//
// Threads: UI thread only; the connection is used by nothing else.
class X11EditorWindow final : public NativeWindow, public GraphicsPlatform {
public:
    // parent: the host's window id. Opens the default display.
    X11EditorWindow(Graphics& graphics, XWindowId parent);
    ~X11EditorWindow() override;
    X11EditorWindow(const X11EditorWindow&) = delete;
    X11EditorWindow& operator=(const X11EditorWindow&) = delete;

    Display* GetDisplay() const noexcept { return display_; }
    XWindowId GetWindow() const noexcept { return window_; }
    // Redraws everything now, whatever is dirty.
    void RedrawAll();

    // NativeWindow
    bool Ok() const override { return window_ != 0; }
    int EventFd() const override;
    void ProcessEvents() override;
    void Tick() override;
    void SetSize(int width, int height) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // GraphicsPlatform
    void SetCursor(Cursor cursor) override;
    void HideCursor(bool hide) override;
    void ShowPopupMenu(const PopupMenu& menu, const Rect& anchor) override;
    void CancelPopupMenu() override;
    void ShowHostParameterMenu(int paramIndex, float x, float y) override;
    bool RequestWindowSize(int width, int height) override;
    void TextEntryStarted() override;
    void TextEntryEnded() override;

private:
    void HandleEvent(XEvent& event);
    void HandleKey(XEvent& event);
    void Render();
    void Present();
    void EnsureBackBuffer();
    void ApplyCursor();

    Graphics& graphics_;
    Display* display_ = nullptr;
    XWindowId parent_ = 0;
    XWindowId window_ = 0;
    int width_ = 0;
    int height_ = 0;
    cairo_surface_t* backBuffer_ = nullptr;
    cairo_surface_t* windowSurface_ = nullptr;
    cairo_device_t* xlibDevice_ = nullptr;  // Cairo's state for the connection
    bool needsPresent_ = true;
    std::array<XCursorId, 4> cursors_{};
    XCursorId blankCursor_ = 0;
    Cursor cursor_ = Cursor::Arrow;
    bool cursorHidden_ = false;
    XIM inputMethod_ = nullptr;
    XIC inputContext_ = nullptr;
    std::unique_ptr<X11PopupMenu> menu_;
};

}  // namespace morvelt::fw
