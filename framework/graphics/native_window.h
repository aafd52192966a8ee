#pragma once

#include <functional>
#include <memory>

namespace morvelt::fw {

class Graphics;

// The window system's side of an open editor: a child window of the host's
// window that shows the graphics context, turns input events into its
// pointer and key calls and implements its GraphicsPlatform. One per editor
// view; the same view code serves every window system through it.
//
// UI thread only.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // Created and shown.
    virtual bool Ok() const = 0;
    // A descriptor that becomes readable when events wait (the run loop
    // watches it), or -1.
    virtual int EventFd() const = 0;
    // Handles every waiting event.
    virtual void ProcessEvents() = 0;
    // One frame of the frame clock: handles events, then redraws what the
    // graphics context says is due.
    virtual void Tick() = 0;
    // The host gave the window this size (physical pixels).
    virtual void SetSize(int width, int height) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Set by the view: asks the host for a window size (true when granted),
    // and shows the host's context menu for a parameter at a window point.
    std::function<bool(int, int)> requestSize;
    std::function<void(int, float, float)> hostParameterMenu;
};

// The platform window types this build can embed in ("X11EmbedWindowID").
bool NativeWindowSupports(const char* platformType);
// A window inside `parent` (an X11 window id, as the host passes it), or
// null when the display cannot be reached.
std::unique_ptr<NativeWindow> CreateNativeWindow(Graphics& graphics, void* parent, const char* platformType);

}  // namespace morvelt::fw
