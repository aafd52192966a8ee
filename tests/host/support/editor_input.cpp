/*
 * Drives an editor window with synthetic mouse and keyboard events, sent through XTEST to an Xvfb
 * server that the process shares. TestDisplay starts that server on first use, and each
 * EditorInput opens its own connection to it. The public actions return at once while display_ is
 * null. Pointer actions go through MoveTo, which turns editor coordinates into screen positions.
 * Events are queued and then flushed at the end of each action.
 */
#include "editor_input.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace morvelt::hosttest {

// The static is initialised once, so a server that failed to start is not tried again. DISPLAY is
// set for the whole process, so call this before anything opens the default display.
const testhost::XvfbServer* TestDisplay() {
    static const std::unique_ptr<testhost::XvfbServer> server = [] {
        auto s = std::make_unique<testhost::XvfbServer>("1600x1200x24");
        if (s->Running()) setenv("DISPLAY", s->Name().c_str(), 1);
        return s;
    }();
    return server->Running() ? server.get() : nullptr;
}

EditorInput::EditorInput() {
    const testhost::XvfbServer* server = TestDisplay();
    if (!server) return;
    display_ = XOpenDisplay(server->Name().c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // Clearing the pointer after closing turns later actions into no-ops and keeps the
        // destructor from closing the connection twice.
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

EditorInput::~EditorInput() {
    if (display_) XCloseDisplay(display_);
}

void EditorInput::MoveTo(const testhost::EditorWindow& window, float x, float y) {
    // Coordinates refer to an editor 542 wide. In a window 813 wide the scale is 1.5, so x = 100
    // becomes 150; y uses the same factor.
    const float scale = static_cast<float>(window.Width()) / 542.f;
    const auto [sx, sy] =
        window.ScreenPoint(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)));
    XTestFakeMotionEvent(display_, -1, sx, sy, 0);
}

// Neither this nor MoveTo checks display_ or flushes; the callers do both.
void EditorInput::Press(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, 0);
    XTestFakeButtonEvent(display_, button, False, 0);
}

void EditorInput::Click(const testhost::EditorWindow& window, float x, float y, unsigned button) {
    if (!display_) return;
    MoveTo(window, x, y);
    Press(button);
    XFlush(display_);
}

void EditorInput::DoubleClick(const testhost::EditorWindow& window, float x, float y) {
    if (!display_) return;
    MoveTo(window, x, y);
    Press(1);
    Press(1);
    XFlush(display_);
}

void EditorInput::Drag(const testhost::EditorWindow& window, float x0, float y0, float x1, float y1, int steps) {
    if (!display_) return;
    MoveTo(window, x0, y0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    // Counting from 1 to steps makes the last t exactly 1, so the button is released at the end
    // point. Four steps give 0.25, 0.5, 0.75 and 1.
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        MoveTo(window, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    }
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
}

void EditorInput::Type(const std::string& text) {
    if (!display_) return;
    for (const char c : text) {
        KeySym sym = NoSymbol;
        switch (c) {
            case '\n': sym = XK_Return; break;
            case ' ': sym = XK_space; break;
            case '-': sym = XK_minus; break;
            case '+': sym = XK_plus; break;
            case '.': sym = XK_period; break;
            case ',': sym = XK_comma; break;
            // Letters and digits are their own keysym names, while punctuation has names such as
            // "minus", hence the cases above. A character without a keysym or key is skipped.
            default: sym = XStringToKeysym(std::string(1, c).c_str()); break;
        }
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0) continue;
        // Characters on the shifted level of their key ('+' on most maps).
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted) XTestFakeKeyEvent(display_, shift, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, 0);
    }
    XFlush(display_);
}

void EditorInput::RequestClose(const testhost::EditorWindow& window) {
    if (!display_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.Window();
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the message to the client that created the
    // window, which then decides itself whether to close.
    XSendEvent(display_, window.Window(), False, NoEventMask, &event);
    XFlush(display_);
}

}  // namespace morvelt::hosttest
