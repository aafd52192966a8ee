#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "framework/vst3/com_object.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace morvelt::fw {

class EditorDelegate;
class Graphics;
class NativeWindow;

// The plug-in's editor as the VST3 host sees it: an IPlugView for an X11
// window id ("X11EmbedWindowID"), resizable, with content-scale support.
//
// Opening (attached): the view makes the graphics context with the
// plug-in's make-graphics callback, opens its window inside the host's,
// runs the layout callback, sends every parameter's value to the controls,
// marks them dirty and attaches the context to the plug-in (its
// EditorLink) until it closes (removed). When the window came out at
// another size than getSize had answered, the host is asked to follow
// (resizeView). Events and the frame clock (at the
// context's frames per second, 60 for this editor) come from the host's run
// loop (Steinberg::Linux::IRunLoop, asked of the
// IPlugFrame): an event handler on the window's X connection and a timer.
// A host without a run loop gets a window that is drawn once and does not
// react.
//
// Size: before the editor opens, getSize answers the plug-in's stored
// editor size (physical pixels), or the design size. checkSizeConstraint
// runs the plug-in's ConstrainWindowSize; onSize resizes the window and
// tells the plug-in (HostWindowResized), which sets the draw scale; an
// editor with layout-on-resize then has its layout run again. A resize
// the editor asks for (the corner grip, the settings menu) goes to the host
// through IPlugFrame::resizeView. setContentScaleFactor sets the screen
// scale and asks for the window size that keeps the editor's logical size.
//
// A right click on a control bound to a parameter opens the host's context
// menu for it (IComponentHandler3 of the plug-in's component handler;
// nothing when the host has none). The VST3 parameter id is the index.
//
// Closing (removed, or the host releasing a view it never removed) tells
// the frame listener, unregisters the run-loop handlers, detaches the
// context from the plug-in and destroys the controls and the window:
// nothing of the editor runs after it. The same view can be attached again.
//
// Nothing a control, the layout or the window throws escapes into the host:
// an open that fails half way closes the view again and answers
// kResultFalse; an event or a frame that throws is dropped and the editor
// goes on.
//
// Threads: the host calls every method on its UI thread, and the run loop
// calls the handlers there too. The view holds the delegate by reference:
// the plug-in outlives its views (the VST3 wrapper has the view keep the
// plug-in's component referenced, KeepAlive). Reference counted; created
// with one reference.
class EditorView final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport {
public:
    using MakeGraphicsFunc = std::function<std::unique_ptr<Graphics>()>;
    using LayoutFunc = std::function<void(Graphics&)>;

    EditorView(EditorDelegate& delegate, MakeGraphicsFunc makeGraphics, LayoutFunc layout, int designWidth,
               int designHeight);

    // The open editor's graphics context, or null.
    Graphics* GetGraphics() const noexcept { return graphics_.get(); }
    NativeWindow* GetWindow() const noexcept { return window_.get(); }
    // One frame: events, then drawing (what the run loop's timer calls).
    void Frame();

    // Told of the host's frame when the editor opens and when the host gives
    // another frame while it is open, and told null when it closes (or the
    // host takes the frame away): the frame's run loop can then serve the
    // plug-in too.
    void SetFrameListener(std::function<void(Steinberg::IPlugFrame*)> listener) {
        frameListener_ = std::move(listener);
    }
    // Holds a reference on `owner` from now until the view is destroyed.
    void KeepAlive(Steinberg::FUnknown* owner);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

private:
    class RunLoopHandler;

    ~EditorView();
    friend class ReferenceCount;
    Steinberg::tresult Attach(void* parent, Steinberg::FIDString type);
    Steinberg::tresult KeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers);
    void ConnectRunLoop();
    void DisconnectRunLoop();
    void TellFrame(Steinberg::IPlugFrame* frame);
    bool RequestSize(int width, int height);
    void ShowHostMenu(int paramIndex, float x, float y);

    ReferenceCount refCount_;
    EditorDelegate& delegate_;
    MakeGraphicsFunc makeGraphics_;
    LayoutFunc layout_;
    int designWidth_;
    int designHeight_;
    float contentScale_ = 1.f;
    Steinberg::IPlugFrame* frame_ = nullptr;
    std::unique_ptr<Graphics> graphics_;
    std::unique_ptr<NativeWindow> window_;
    RunLoopHandler* handler_ = nullptr;
    Steinberg::FUnknown* runLoop_ = nullptr;  // Linux::IRunLoop
    std::function<void(Steinberg::IPlugFrame*)> frameListener_;
    Steinberg::IPlugFrame* toldFrame_ = nullptr;  // what the listener last heard
    Steinberg::FUnknown* owner_ = nullptr;
};

}  // namespace morvelt::fw
