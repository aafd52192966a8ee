#pragma once
// A plug-in's editor opened the way a Linux DAW opens it: the host asks the
// edit controller for its "editor" view, makes a top-level X11 window of the
// size the view asks for, gives the view its frame (IPlugFrame, which
// answers the run loop, Linux::IRunLoop) and attaches the view to the
// window ("X11EmbedWindowID"). The host's own X connection is watched on the
// same run loop for the window manager's close request.
//
// Size: the host proposes sizes through checkSizeConstraint, then sizes its
// window and calls onSize (ProposeSize); the plug-in asks for sizes with
// resizeView, which the host grants the same way.
//
// UI thread only (the thread that runs the loop). The window opens on the
// display named by DISPLAY.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host_object.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "run_loop.h"

typedef struct _XDisplay Display;

namespace morvelt::testhost {

class EditorWindow : public Steinberg::IPlugFrame {
public:
    // `controller` and `loop` must outlive the window.
    EditorWindow(Steinberg::Vst::IEditController* controller, PollRunLoop& loop);
    virtual ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Before Open: the screen's scale that the view is told
    // (IPlugViewContentScaleSupport), 1 by default.
    void SetContentScale(float scale) { contentScale_ = scale; }

    // Creates the view and the window and attaches them; false with `error`
    // when the plug-in has no editor, the display cannot be opened or the
    // view refuses the window. Opening an open window does nothing.
    bool Open(std::string* error = nullptr);
    // Detaches the view (removed), releases it and destroys the window.
    void Close();
    bool IsOpen() const { return view_ != nullptr; }
    // The window manager asked to close the window (its close button).
    bool CloseRequested() const { return closeRequested_; }

    Steinberg::IPlugView* View() const { return view_; }
    Display* GetDisplay() const { return display_; }
    unsigned long Window() const { return window_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // A point of the window in root-window (screen) coordinates.
    std::pair<int, int> ScreenPoint(int x, int y) const;

    // The host proposes a window size: the view corrects it
    // (checkSizeConstraint), the window takes the corrected size and the view
    // hears of it (onSize). Returns the size the window has then.
    std::pair<int, int> ProposeSize(int width, int height);

    // Writes what the window shows to a PNG file; false with `error` when
    // the window is not open or the file cannot be written.
    bool Screenshot(const std::string& path, std::string* error = nullptr);

    // The sizes the plug-in asked for with resizeView, in order.
    const std::vector<std::pair<int, int>>& ResizeRequests() const { return resizeRequests_; }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }

private:
    class DisplayWatch;

    void SetWindowSize(int width, int height);
    void HandleHostEvents();

    Steinberg::Vst::IEditController* controller_;
    PollRunLoop& loop_;
    float contentScale_ = 1.f;
    Steinberg::IPlugView* view_ = nullptr;
    Display* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool closeRequested_ = false;
    DisplayWatch* watch_ = nullptr;
    std::vector<std::pair<int, int>> resizeRequests_;
    HostRefCount refs_;
};

}  // namespace morvelt::testhost
