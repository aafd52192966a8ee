/*
 * Turns X events into Graphics calls and brings the drawing back to the screen in two steps:
 * Render paints an image, Present copies it to the window. Tick drives both: it drains the event
 * queue, renders when the graphics context asks for a frame, and presents when needsPresent_ was
 * set by Render or an Expose. SetSize and ConfigureNotify record the size in width_ and height_,
 * and EnsureBackBuffer matches the surfaces to it before anything is drawn. The constructor can
 * stop early, so Ok() tells whether there is a window, and the destructor releases whatever was
 * created.
 */
#include "framework/graphics/x11/x11_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/utf8.h"
#include "framework/graphics/x11/xlib.h"

#include <cairo-xlib.h>
#include <cairo.h>

namespace morvelt::fw {
namespace {

// The server sends only what is selected here, so a new case in HandleEvent may need its mask
// added. StructureNotifyMask is what brings ConfigureNotify.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | KeyPressMask | FocusChangeMask | StructureNotifyMask;

// X reports the state as it was just before the event, so a left press arrives without Button1Mask
// and its release still with it. The button cases in HandleEvent correct for that.
MouseMod ModFromState(unsigned state) {
    MouseMod mod;
    mod.L = (state & Button1Mask) != 0;
    mod.R = (state & Button3Mask) != 0;
    mod.S = (state & ShiftMask) != 0;
    mod.C = (state & ControlMask) != 0;
    mod.A = (state & Mod1Mask) != 0;
    return mod;
}

// A keysym from the keypad or the Unicode range as a code point (0: none).
char32_t KeysymToCodePoint(KeySym sym) {
    // Printable ASCII and Latin-1 keysyms have the same numbers as their code points.
    if (sym >= 0x20 && sym <= 0x7E) return static_cast<char32_t>(sym);
    if (sym >= 0xA0 && sym <= 0xFF) return static_cast<char32_t>(sym);  // Latin-1
    // Keysyms of the form 0x01xxxxxx carry the code point in the low 24 bits: 0x010020AC gives
    // 0x20AC, the euro sign.
    if ((sym & 0xFF000000) == 0x01000000) return static_cast<char32_t>(sym & 0x00FFFFFF);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<char32_t>('0' + (sym - XK_KP_0));
    if (sym == XK_KP_Decimal) return '.';
    if (sym == XK_KP_Subtract) return '-';
    if (sym == XK_KP_Add) return '+';
    return 0;
}

}  // namespace

// A null type counts as unsupported.
bool NativeWindowSupports(const char* platformType) {
    return platformType && std::strcmp(platformType, "X11EmbedWindowID") == 0;
}

// Gives null for another platform type, a null parent or a window that could not be created, so a
// caller never receives a window whose Ok() is false. The parent pointer is not an address: its
// value is the X window id.
std::unique_ptr<NativeWindow> CreateNativeWindow(Graphics& graphics, void* parent, const char* platformType) {
    if (!NativeWindowSupports(platformType) || !parent) return nullptr;
    auto window =
        std::make_unique<X11EditorWindow>(graphics, static_cast<XWindowId>(reinterpret_cast<std::uintptr_t>(parent)));
    if (!window->Ok()) return nullptr;
    return window;
}

X11EditorWindow::X11EditorWindow(Graphics& graphics, XWindowId parent) : graphics_(graphics), parent_(parent) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    // X rejects a window with a zero side, hence the minimum of 1.
    width_ = std::max(1, graphics_.WindowWidth());
    height_ = std::max(1, graphics_.WindowHeight());
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attrs;
    attrs.event_mask = kEventMask;
    attrs.background_pixel = BlackPixel(display_, screen);
    window_ = XCreateWindow(display_, parent_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attrs);
    if (!window_) return;
    // XEmbed: tell hosts that follow the protocol that the window wants to
    // be shown.
    const Atom xembedInfo = XInternAtom(display_, "_XEMBED_INFO", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the element
    // type must not become a 32-bit integer. The values are protocol version 0 and the flag for
    // "mapped".
    const unsigned long info[2] = {0, 1};
    XChangeProperty(display_, window_, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);

    // ApplyCursor indexes cursors_ with the Cursor value, so this order has to match that
    // enumeration.
    const unsigned shapes[4] = {XC_left_ptr, XC_hand2, XC_bottom_right_corner, XC_xterm};
    for (std::size_t i = 0; i < cursors_.size(); ++i) cursors_[i] = XCreateFontCursor(display_, shapes[i]);
    // The single zero bit serves as shape and as mask; a mask of zero draws no pixel, which makes
    // the pointer invisible. The pixmap can be freed once the cursor exists.
    const char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display_, window_, empty, 1, 1);
    XColor black{};
    blankCursor_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display_, blank);

    // Either call may fail and leave inputContext_ null; HandleKey then works from keysyms alone.
    inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (inputMethod_) {
        inputContext_ = XCreateIC(inputMethod_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                  window_, XNFocusWindow, window_, nullptr);
    }
    menu_ = std::make_unique<X11PopupMenu>(display_, graphics_.Fonts(),
                                           [this](const std::vector<int>& path) { graphics_.PopupMenuClosed(path); });
    // Registration comes after the menu and cursors exist, because the graphics context may call
    // back from here on. A constructor that returned early never registers.
    graphics_.SetPlatform(this);
    ApplyCursor();
    XMapWindow(display_, window_);
    XFlush(display_);
}

X11EditorWindow::~X11EditorWindow() {
    // Another window may have registered since; its registration must stay.
    if (graphics_.Platform() == this) graphics_.SetPlatform(nullptr);
    // The menu holds the same display pointer, so it has to go while the connection is still open.
    menu_.reset();
    if (windowSurface_) cairo_surface_destroy(windowSurface_);
    if (backBuffer_) cairo_surface_destroy(backBuffer_);
    if (xlibDevice_) {
        // Cairo keeps per-connection state that outlives the surfaces; let
        // it go before the connection closes.
        cairo_device_finish(xlibDevice_);
        cairo_device_destroy(xlibDevice_);
    }
    if (!display_) return;
    // The context belongs to the input method and is destroyed before it.
    if (inputContext_) XDestroyIC(inputContext_);
    if (inputMethod_) XCloseIM(inputMethod_);
    for (XCursorId c : cursors_) {
        if (c) XFreeCursor(display_, c);
    }
    if (blankCursor_) XFreeCursor(display_, blankCursor_);
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

// Xlib may already have read events into its own queue, so a quiet descriptor does not prove that
// none are waiting; ProcessEvents checks the queue itself.
int X11EditorWindow::EventFd() const { return display_ ? ConnectionNumber(display_) : -1; }

void X11EditorWindow::ProcessEvents() {
    if (!display_) return;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // The input method sees each event first, since it may consume key presses while composing
        // a character. The menu comes next, so that while open it can take events before the
        // editor does.
        if (XFilterEvent(&event, xlib::kNone)) continue;
        if (menu_ && menu_->HandleEvent(event)) continue;
        if (event.xany.window == window_) HandleEvent(event);
    }
}

void X11EditorWindow::Tick() {
    ProcessEvents();
    if (!Ok()) return;
    // Events are handled first, so changes they cause can show in this same frame. An Expose alone
    // skips Render and copies the existing image again.
    if (graphics_.OnFrame()) Render();
    if (needsPresent_) Present();
}

void X11EditorWindow::RedrawAll() {
    graphics_.SetAllControlsDirty();
    Render();
    Present();
}

// Called by both Render and Present, and cheap when the size is unchanged. A new image starts
// without the old content, so a size change needs a Render before the picture is complete.
void X11EditorWindow::EnsureBackBuffer() {
    if (backBuffer_ && cairo_image_surface_get_width(backBuffer_) == width_ &&
        cairo_image_surface_get_height(backBuffer_) == height_) {
        return;
    }
    if (backBuffer_) cairo_surface_destroy(backBuffer_);
    backBuffer_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    if (windowSurface_) {
        // The window surface is kept across resizes, but Cairo cannot see that the window changed
        // and has to be told.
        cairo_xlib_surface_set_size(windowSurface_, width_, height_);
    } else {
        windowSurface_ = cairo_xlib_surface_create(display_, window_, DefaultVisual(display_, DefaultScreen(display_)),
                                                   width_, height_);
        // An extra reference keeps the device valid after the surface is destroyed, which the
        // destructor relies on.
        if (!xlibDevice_) xlibDevice_ = cairo_device_reference(cairo_surface_get_device(windowSurface_));
    }
}

void X11EditorWindow::Render() {
    EnsureBackBuffer();
    cairo_t* cr = cairo_create(backBuffer_);
    // The whole image is cleared, so transparent parts of controls show black and not the previous
    // frame.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    {
        // The inner scope ends the canvas before the cairo_t it draws on is destroyed.
        CairoCanvas canvas(cr, graphics_.Fonts(), graphics_.TotalScale());
        graphics_.Draw(canvas);
    }
    cairo_destroy(cr);
    needsPresent_ = true;
}

void X11EditorWindow::Present() {
    EnsureBackBuffer();
    cairo_surface_flush(backBuffer_);
    cairo_t* cr = cairo_create(windowSurface_);
    cairo_set_source_surface(cr, backBuffer_, 0, 0);
    // SOURCE replaces the window's pixels without blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(windowSurface_);
    // Requests wait in Xlib's buffer until flushed; without this the frame might not appear until
    // a later call.
    XFlush(display_);
    needsPresent_ = false;
}

void X11EditorWindow::SetSize(int width, int height) {
    if (!Ok() || width <= 0 || height <= 0) return;
    // Storing the size first means the ConfigureNotify that answers this resize finds nothing
    // changed. An unchanged size still gets a full redraw.
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    graphics_.SetAllControlsDirty();
    Render();
    Present();
}

void X11EditorWindow::HandleEvent(XEvent& event) {
    switch (event.type) {
        case Expose:
            // The count is the number of Expose events still to follow, so a burst over several
            // rectangles leads to one present of the whole window.
            if (event.xexpose.count == 0) needsPresent_ = true;
            break;
        case ConfigureNotify:
            if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
                width_ = std::max(1, event.xconfigure.width);
                height_ = std::max(1, event.xconfigure.height);
                graphics_.SetAllControlsDirty();
            }
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            // X delivers the wheel as buttons 4 (up, +1) and 5 (down, -1). Their releases are
            // dropped by the button check in ButtonRelease.
            if (b.button == Button4 || b.button == Button5) {
                graphics_.OnMouseWheel(static_cast<float>(b.x), static_cast<float>(b.y), ModFromState(b.state),
                                       b.button == Button4 ? 1.f : -1.f);
                break;
            }
            if (b.button != Button1 && b.button != Button3) break;
            MouseMod mod = ModFromState(b.state);
            if (b.button == Button1) mod.L = true;
            if (b.button == Button3) mod.R = true;
            graphics_.OnMouseDown(static_cast<float>(b.x), static_cast<float>(b.y), mod,
                                  static_cast<std::uint32_t>(b.time));
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            if (b.button != Button1 && b.button != Button3) break;
            MouseMod mod = ModFromState(b.state);  // held before this release
            if (b.button == Button1) mod.L = false;
            if (b.button == Button3) mod.R = false;
            graphics_.OnMouseUp(static_cast<float>(b.x), static_cast<float>(b.y), mod);
            break;
        }
        case MotionNotify: {
            // Only the latest of consecutive positions matters. A motion
            // queued behind a press or release stays behind it, or a quick
            // drag would move before its press and lose its path.
            while (XPending(display_) > 0) {
                XEvent next;
                XPeekEvent(display_, &next);
                if (next.type != MotionNotify || next.xmotion.window != window_) break;
                XNextEvent(display_, &event);
            }
            const XMotionEvent& m = event.xmotion;
            graphics_.OnMouseMove(static_cast<float>(m.x), static_cast<float>(m.y), ModFromState(m.state));
            break;
        }
        case LeaveNotify:
            // Grabs, such as the one a pop-up menu takes, also produce crossing events with
            // another mode, though the pointer has not moved out.
            if (event.xcrossing.mode == NotifyNormal) graphics_.OnMouseLeave();
            break;
        case xlib::kKeyPressEvent: HandleKey(event); break;
        default: break;
    }
}

void X11EditorWindow::HandleKey(XEvent& xevent) {
    XKeyEvent& event = xevent.xkey;
    // Outside a text entry key presses are dropped here.
    if (!graphics_.IsInTextEntry()) return;
    char buffer[64];
    KeySym sym = NoSymbol;
    int length = 0;
    if (inputContext_) {
        Status status = 0;
        length = Xutf8LookupString(inputContext_, &event, buffer, sizeof buffer - 1, &sym, &status);
        // On overflow the returned length is the size needed, not the bytes written, so using it
        // would read past the buffer.
        if (status == XBufferOverflow || status == XLookupNone) length = 0;
        // With XLookupChars only text was returned and no keysym; NoSymbol leads to the default
        // case, which takes the text.
        if (status == XLookupChars) sym = NoSymbol;
    } else {
        length = 0;
        char latin1[8];
        XLookupString(&event, latin1, sizeof latin1, &sym, nullptr);
    }
    KeyPress key;
    key.shift = (event.state & ShiftMask) != 0;
    switch (sym) {
        case XK_BackSpace: key.key = KeyPress::Key::Backspace; break;
        case XK_Delete:
        case XK_KP_Delete: key.key = KeyPress::Key::Delete; break;
        case XK_Left:
        case XK_KP_Left: key.key = KeyPress::Key::Left; break;
        case XK_Right:
        case XK_KP_Right: key.key = KeyPress::Key::Right; break;
        case XK_Home:
        case XK_KP_Home: key.key = KeyPress::Key::Home; break;
        case XK_End:
        case XK_KP_End: key.key = KeyPress::Key::End; break;
        case XK_Return:
        case XK_KP_Enter: key.key = KeyPress::Key::Enter; break;
        case XK_Escape: key.key = KeyPress::Key::Escape; break;
        default: {
            // Tested before the text is used, because Ctrl+A looks up as the control byte 0x01,
            // which must not be inserted as a character.
            if ((event.state & ControlMask) != 0) {
                if (sym == XK_a || sym == XK_A) key.key = KeyPress::Key::SelectAll;
                break;
            }
            key.key = KeyPress::Key::Character;
            if (length > 0) {
                key.text.assign(buffer, static_cast<std::size_t>(length));
            } else if (const char32_t cp = KeysymToCodePoint(sym)) {
                AppendUtf8(key.text, cp);
            } else {
                // A key without text, such as Shift alone (keysym 0xFFE1), gives code point 0 and
                // is not passed on.
                key.key = KeyPress::Key::Other;
            }
        }
    }
    if (key.key != KeyPress::Key::Other) graphics_.OnKey(key);
}

void X11EditorWindow::ApplyCursor() {
    if (!Ok()) return;
    // cursor_ keeps its value while the pointer is hidden, so a SetCursor made meanwhile takes
    // effect when it is shown again.
    const XCursorId c = cursorHidden_ ? blankCursor_ : cursors_[static_cast<std::size_t>(cursor_)];
    XDefineCursor(display_, window_, c);
    XFlush(display_);
}

void X11EditorWindow::SetCursor(Cursor cursor) {
    cursor_ = cursor;
    ApplyCursor();
}

void X11EditorWindow::HideCursor(bool hide) {
    cursorHidden_ = hide;
    ApplyCursor();
}

void X11EditorWindow::ShowPopupMenu(const PopupMenu& menu, const Rect& anchor) {
    if (menu_) menu_->Open(menu, window_, anchor, graphics_.ScreenScale());
}

void X11EditorWindow::CancelPopupMenu() {
    if (menu_) menu_->Cancel();
}

void X11EditorWindow::ShowHostParameterMenu(int paramIndex, float x, float y) {
    if (hostParameterMenu) hostParameterMenu(paramIndex, x, y);
}

bool X11EditorWindow::RequestWindowSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // With a host callback the window is not resized here; the host's answer is returned.
    if (requestSize) return requestSize(width, height);
    SetSize(width, height);  // no host to ask: follow at once
    return true;
}

void X11EditorWindow::TextEntryStarted() {
    // An embedded window sees keys only while it has the focus.
    XWindowAttributes attrs;
    // Focusing a window that is not viewable is an X error, and Xlib's default handler ends the
    // process on errors, so the map state is checked first.
    if (XGetWindowAttributes(display_, window_, &attrs) && attrs.map_state == IsViewable) {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    }
    if (inputContext_) XSetICFocus(inputContext_);
    XFlush(display_);
}

void X11EditorWindow::TextEntryEnded() {
    if (inputContext_) XUnsetICFocus(inputContext_);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    XWindowAttributes attrs;
    // The focus goes back to the parent only if this window still holds it; if the user has moved
    // to another window, it stays there.
    if (focus == window_ && XGetWindowAttributes(display_, parent_, &attrs) && attrs.map_state == IsViewable) {
        XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
    }
    XFlush(display_);
}

}  // namespace morvelt::fw
