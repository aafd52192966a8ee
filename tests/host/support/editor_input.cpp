/*
 * Turns points of an open editor into pointer events on the tests' X server. TestDisplay() starts
 * the server, and each EditorInput connects to it; a click moves the pointer, queues button down
 * and up, then flushes. Without a server or XTest, display_ stays null and the public calls do
 * nothing, while MoveTo() and Press() rely on their caller's check.
 */
#include "editor_input.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace morvelt::hosttest {

const testhost::XvfbServer* TestDisplay() {
  static const std::unique_ptr<testhost::XvfbServer> server = [] {
    auto s = std::make_unique<testhost::XvfbServer>("1600x1200x24");
    if (s->Running()) setenv("DISPLAY", s->Name().c_str(), 1);
    // A server that failed to start is kept as well, so later calls return null without a second
    // try.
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
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

EditorInput::~EditorInput() {
  if (display_) XCloseDisplay(display_);
}

void EditorInput::MoveTo(const testhost::EditorWindow& window, float x, float y) {
  // One scale, taken from the width, serves both axes: at 1084 wide it is 2, and (100, 50) becomes
  // (200, 100).
  const float scale = static_cast<float>(window.Width()) / 542.f;
  const auto [sx, sy] = window.ScreenPoint(static_cast<int>(std::lround(x * scale)),
                                           static_cast<int>(std::lround(y * scale)));
  XTestFakeMotionEvent(display_, -1, sx, sy, 0);
}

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

void EditorInput::RequestClose(const testhost::EditorWindow& window) {
  if (!display_) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.Window();
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window.Window(), False, NoEventMask, &event);
  // Xlib buffers requests, so without the flush the message could stay unsent.
  XFlush(display_);
}

}  // namespace morvelt::hosttest
