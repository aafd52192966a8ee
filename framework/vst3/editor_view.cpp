/*
 * Ties the host's plug-in view calls to a graphics object and a native window that exist only
 * while the editor is open. Attach builds both, runs the layout and then hooks up the delegate,
 * the run loop and the frame listener; removed cuts those links before it destroys anything. While
 * the editor is open, run loop events on Linux drive input and frames, key presses go to the text
 * entry, and sizes travel both ways between host and window. Calls tell open from closed by
 * whether graphics_ and window_ are set.
 */
#include "framework/vst3/editor_view.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/native_window.h"
#include "framework/graphics/ui_thread.h"
#include "framework/graphics/utf8.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace morvelt::fw {

using namespace Steinberg;

namespace {

// The host's key codes (VST3 "virtual key codes") the text entry uses.
enum HostKey : int16 {
    kHostKeyBack = 1,
    kHostKeyReturn = 4,
    kHostKeyEscape = 6,
    kHostKeyEnd = 9,
    kHostKeyHome = 10,
    kHostKeyLeft = 11,
    kHostKeyRight = 13,
    kHostKeyEnter = 19,
    kHostKeyDelete = 22,
};
constexpr int16 kHostShiftModifier = 1 << 0;

}  // namespace

#if SMTG_OS_LINUX
// The run loop's handle on the view: the X connection's readiness and the
// frame timer. Reference counted by the run loop; Disarm cuts it loose so
// a late call after the view closed does nothing. Called by the host:
// nothing may escape into its run loop (a control that throws loses that
// one event or frame, and the editor goes on).
class EditorView::RunLoopHandler final : public Linux::IEventHandler, public Linux::ITimerHandler {
public:
    // The view is held as a plain pointer without a reference, so the view has to call Disarm
    // before it goes away.
    explicit RunLoopHandler(EditorView* view) : view_(view) {}
    void Disarm() noexcept { view_ = nullptr; }

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        try {
            if (view_ && view_->window_) view_->window_->ProcessEvents();
        } catch (...) {
        }
    }
    void PLUGIN_API onTimer() override {
        try {
            if (view_) view_->Frame();
        } catch (...) {
        }
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // Both bases derive from FUnknown, so a direct cast would be ambiguous; going through
        // IEventHandler also gives the same FUnknown pointer each time.
        return QueryInterfaces<Offer<Linux::IEventHandler>, Offer<FUnknown, Linux::IEventHandler>,
                               Offer<Linux::ITimerHandler>>(this, iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return refs_.AddRef(); }
    uint32 PLUGIN_API release() override { return refs_.Release(this); }

private:
    ReferenceCount refs_;
    EditorView* view_;
};
#else
class EditorView::RunLoopHandler {
public:
    void Disarm() noexcept {}
    void release() { delete this; }
};
#endif

// Design sizes below 1 become 1, so getSize has a positive number to scale.
EditorView::EditorView(EditorDelegate& delegate, MakeGraphicsFunc makeGraphics, LayoutFunc layout, int designWidth,
                       int designHeight)
    : delegate_(delegate),
      makeGraphics_(std::move(makeGraphics)),
      layout_(std::move(layout)),
      designWidth_(designWidth > 0 ? designWidth : 1),
      designHeight_(designHeight > 0 ? designHeight : 1) {}

// Closes an editor the host released without calling removed. The owner's reference is dropped
// last because removed still uses delegate_, a plain reference that does not keep its object
// alive.
EditorView::~EditorView() {
    if (graphics_) removed();
    if (owner_) owner_->release();
}

void EditorView::KeepAlive(FUnknown* owner) {
    // The new owner is counted before the old one is released, so passing the same owner again
    // cannot drop its last reference. Null just lets go of the current one.
    if (owner) owner->addRef();
    if (owner_) owner_->release();
    owner_ = owner;
}

// Reports a frame to the listener only when it differs from the last one reported. toldFrame_ is
// set before the call, so a nested call with the same frame returns at once.
void EditorView::TellFrame(IPlugFrame* frame) {
    if (frame == toldFrame_) return;
    toldFrame_ = frame;
    if (frameListener_) frameListener_(frame);
}

tresult PLUGIN_API EditorView::queryInterface(const TUID iid, void** obj) {
    return QueryInterfaces<Offer<IPlugView>, Offer<FUnknown, IPlugView>, Offer<IPlugViewContentScaleSupport>>(
        this, iid, obj);
}

uint32 PLUGIN_API EditorView::addRef() { return refCount_.AddRef(); }

uint32 PLUGIN_API EditorView::release() { return refCount_.Release(this); }

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type) {
    return NativeWindowSupports(type) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type) {
    // A second attach while the editor is open is refused and leaves the open one untouched.
    if (graphics_ || !parent || !NativeWindowSupports(type)) return kResultFalse;
    try {
        return Attach(parent, type);
    } catch (...) {
        // A layout or window that failed half way: the view is closed again,
        // as if it had never opened.
        try {
            if (graphics_) removed();
        } catch (...) {
        }
        // Finishes the job if removed threw part way. The window goes before the graphics object
        // it was created on.
        window_.reset();
        graphics_.reset();
        return kResultFalse;
    }
}

tresult EditorView::Attach(void* parent, FIDString type) {
    MarkUiThread();
    // What the host sized its window by.
    ViewRect hostSize;
    // Has to be read before window_ exists: getSize then gives the size the host was told, while
    // afterwards it would give the window's own and the comparison below could never differ.
    getSize(&hostSize);
    graphics_ = makeGraphics_ ? makeGraphics_() : nullptr;
    if (!graphics_) return kResultFalse;
    graphics_->SetScreenScale(contentScale_);
    window_ = CreateNativeWindow(*graphics_, parent, type);
    if (!window_) {
        graphics_.reset();
        return kResultFalse;
    }
    // Both callbacks capture the bare view pointer, so window_ must not outlive the view; removed
    // drops it.
    window_->requestSize = [this](int w, int h) { return RequestSize(w, h); };
    window_->hostParameterMenu = [this](int p, float x, float y) { ShowHostMenu(p, x, y); };
    // The layout comes before the parameter values, which need the controls to be in place, and
    // the delegate gets the graphics object only once it is filled.
    if (layout_) layout_(*graphics_);
    graphics_->SendAllParameterValues();
    graphics_->SetAllControlsDirty();
    delegate_.AttachEditor(graphics_.get());
    // Does nothing if the host has not given a frame yet; setFrame then connects later.
    ConnectRunLoop();
    TellFrame(frame_);
    // The editor opened at another size (a screen scale the host gave before
    // attaching, a stored size of another aspect): the host's window follows.
    if (window_->Width() != hostSize.getWidth() || window_->Height() != hostSize.getHeight()) {
        RequestSize(window_->Width(), window_->Height());
    }
    // RequestSize calls into the host, which can call back into this view, so window_ is tested
    // again. This runs one frame without waiting for the timer.
    if (window_) window_->Tick();
    return kResultOk;
}

// The order matters: the listener and the run loop are cut off first so that no event reaches a
// half-closed editor, then the delegate lets go of the graphics object, and that is parted from
// its window before either is destroyed. A call on a closed editor returns kResultFalse and
// changes nothing.
tresult PLUGIN_API EditorView::removed() {
    if (!graphics_) return kResultFalse;
    TellFrame(nullptr);
    DisconnectRunLoop();
    delegate_.DetachEditor();
    graphics_->Close();
    graphics_->SetPlatform(nullptr);
    window_.reset();
    graphics_.reset();
    return kResultOk;
}

void EditorView::Frame() {
    if (window_) window_->Tick();
}

// Reached from both Attach and setFrame, since the host may give the frame before or after
// attaching. Whichever call first finds both frame and window registers the handler, and the
// handler_ test stops a second registration.
void EditorView::ConnectRunLoop() {
#if SMTG_OS_LINUX
    if (handler_ || !frame_ || !window_) return;
    Linux::IRunLoop* loop = nullptr;
    if (frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk || !loop) return;
    handler_ = new RunLoopHandler(this);
    // A negative descriptor means there is nothing to watch, and only the timer is registered.
    if (window_->EventFd() >= 0) loop->registerEventHandler(handler_, window_->EventFd());
    const int fps = graphics_ ? graphics_->FramesPerSecond() : 60;
    // The interval is in milliseconds: 60 frames per second gives 1000 / 60 = 16. The inner max
    // prevents a division by zero, the outer one a zero interval above 1000 frames per second.
    loop->registerTimer(handler_, static_cast<Linux::TimerInterval>(std::max(1, 1000 / std::max(1, fps))));
    // Keeps the reference that queryInterface counted; DisconnectRunLoop releases it.
    runLoop_ = loop;
#endif
}

void EditorView::DisconnectRunLoop() {
#if SMTG_OS_LINUX
    if (!handler_) return;
    auto* loop = static_cast<Linux::IRunLoop*>(runLoop_);
    loop->unregisterTimer(handler_);
    loop->unregisterEventHandler(handler_);
    handler_->Disarm();
    // Gives up only the view's own reference. If the run loop still holds one, the handler lives
    // on disarmed.
    handler_->release();
    handler_ = nullptr;
    loop->release();
    runLoop_ = nullptr;
#endif
}

tresult PLUGIN_API EditorView::onWheel(float distance) {
    (void)distance;  // wheel events arrive through the window
    return kResultFalse;
}

tresult PLUGIN_API EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    // kResultFalse leaves the key to the host, so its shortcuts work while no text entry is open.
    if (!graphics_ || !graphics_->IsInTextEntry()) return kResultFalse;
    try {
        return KeyDown(key, keyCode, modifiers);
    } catch (...) {
        return kResultFalse;
    }
}

// Turns a host key into a KeyPress. The key code is looked at first and the character only when
// the code is not listed: code 11 with modifiers 1 becomes Left with shift, while an unlisted code
// with key 'a' becomes a Character press with the text "a".
tresult EditorView::KeyDown(char16 key, int16 keyCode, int16 modifiers) {
    KeyPress press;
    press.shift = (modifiers & kHostShiftModifier) != 0;
    switch (keyCode) {
        case kHostKeyBack: press.key = KeyPress::Key::Backspace; break;
        case kHostKeyDelete: press.key = KeyPress::Key::Delete; break;
        case kHostKeyLeft: press.key = KeyPress::Key::Left; break;
        case kHostKeyRight: press.key = KeyPress::Key::Right; break;
        case kHostKeyHome: press.key = KeyPress::Key::Home; break;
        case kHostKeyEnd: press.key = KeyPress::Key::End; break;
        case kHostKeyReturn:
        case kHostKeyEnter: press.key = KeyPress::Key::Enter; break;
        case kHostKeyEscape: press.key = KeyPress::Key::Escape; break;
        default:
            // Neither a listed code nor a character, for instance a function key: not ours to use.
            if (key == 0) return kResultFalse;
            press.key = KeyPress::Key::Character;
            AppendUtf8(press.text, static_cast<char32_t>(key));
    }
    return graphics_->OnKey(press) ? kResultTrue : kResultFalse;
}

// A release does nothing here, but it is claimed during text entry so that the host does not act
// on it.
tresult PLUGIN_API EditorView::onKeyUp(char16, int16, int16) {
    return graphics_ && graphics_->IsInTextEntry() ? kResultTrue : kResultFalse;
}

// Takes the first size available: the open window's, then the one the delegate holds, then the
// design size times the content scale. A 600 x 400 design at scale 1.5 gives 900 x 600. The
// delegate's size is used as it stands, without scaling.
tresult PLUGIN_API EditorView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    int w = 0, h = 0;
    if (window_) {
        w = window_->Width();
        h = window_->Height();
    } else if (delegate_.EditorWidth() > 0 && delegate_.EditorHeight() > 0) {
        w = delegate_.EditorWidth();
        h = delegate_.EditorHeight();
    } else {
        w = static_cast<int>(std::lround(designWidth_ * contentScale_));
        h = static_cast<int>(std::lround(designHeight_ * contentScale_));
    }
    size->left = 0;
    size->top = 0;
    size->right = w;
    size->bottom = h;
    return kResultOk;
}

tresult PLUGIN_API EditorView::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    const int w = newSize->getWidth(), h = newSize->getHeight();
    if (w <= 0 || h <= 0) return kInvalidArgument;
    // With no window yet, a valid size is accepted but not kept.
    if (!window_) return kResultOk;
    try {
        window_->SetSize(w, h);
        delegate_.HostWindowResized(w, h);
        // An editor that lays itself out for every size gets its layout run
        // again (it then finds its controls and only places them anew).
        if (graphics_ && graphics_->LayoutOnResize() && layout_) {
            layout_(*graphics_);
            graphics_->SetAllControlsDirty();
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API EditorView::onFocus(TBool) { return kResultOk; }

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* frame) {
    // The handler is registered with the old frame's run loop, so it has to be taken off before
    // frame_ changes. Setting the same frame again keeps the connection.
    if (frame != frame_) DisconnectRunLoop();
    frame_ = frame;
    // While the editor is closed the frame is only stored, and Attach picks it up.
    if (graphics_) {
        ConnectRunLoop();
        TellFrame(frame_);
    }
    return kResultOk;
}

tresult PLUGIN_API EditorView::canResize() { return kResultTrue; }

tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    int w = rect->getWidth(), h = rect->getHeight();
    delegate_.ConstrainWindowSize(w, h);
    // The top left corner stays put and the other two edges move. If the delegate turns the 100 x
    // 50 of a rect at (10, 10) into 120 x 60, right becomes 130 and bottom 70.
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
    return kResultTrue;
}

tresult PLUGIN_API EditorView::setContentScaleFactor(ScaleFactor factor) {
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(factor > 0.f) || !std::isfinite(factor)) return kInvalidArgument;
    // Kept even while the editor is closed, for getSize and for the next Attach.
    contentScale_ = factor;
    try {
        if (graphics_ && graphics_->ScreenScale() != factor) {
            graphics_->SetScreenScale(factor);
            graphics_->Resize(graphics_->Width(), graphics_->Height(), graphics_->DrawScale(), true);
        }
        return kResultTrue;
    } catch (...) {
        return kInternalError;
    }
}

// Without a frame there is no host to ask, so the window is resized directly. With one, a refusal
// returns false and the size is not applied here.
bool EditorView::RequestSize(int width, int height) {
    if (!window_) return false;
    if (!frame_) {
        window_->SetSize(width, height);
        return true;
    }
    ViewRect rect(0, 0, width, height);
    if (frame_->resizeView(this, &rect) != kResultTrue) return false;
    // Hosts usually call onSize from inside resizeView; make sure the window
    // has the size even where one does not.
    if (window_ && (window_->Width() != width || window_->Height() != height)) window_->SetSize(width, height);
    return true;
}

void EditorView::ShowHostMenu(int paramIndex, float x, float y) {
    FUnknown* handler = delegate_.HostComponentHandler();
    if (!handler) return;
    Vst::IComponentHandler3* handler3 = nullptr;
    // A host without IComponentHandler3 offers no context menu, so nothing is shown.
    if (handler->queryInterface(Vst::IComponentHandler3::iid, reinterpret_cast<void**>(&handler3)) != kResultOk ||
        !handler3) {
        return;
    }
    // The parameter's index serves directly as its ID, and createContextMenu takes it by address.
    const Vst::ParamID id = static_cast<Vst::ParamID>(paramIndex);
    if (Vst::IContextMenu* menu = handler3->createContextMenu(this, &id)) {
        menu->popup(static_cast<UCoord>(std::lround(x)), static_cast<UCoord>(std::lround(y)));
        menu->release();
    }
    // Balances the reference that queryInterface counted, whether or not a menu was made.
    handler3->release();
}

}  // namespace morvelt::fw
