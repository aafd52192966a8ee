/*
 * Hosts a plug-in's editor in an X11 window and keeps the window's size and the view's size in
 * step. Open builds view, window and attachment in that order and registers the X connection with
 * the run loop; from then on the loop calls HandleHostEvents through DisplayWatch. Size changes
 * from the host, the user or the plug-in meet in SetWindowSize, whose stored width and height also
 * tell a user's resize from the host's own. Close takes everything down in reverse dependency
 * order and also serves the destructor and a refused attachment.
 */
#include "editor_window.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

// Xlib last: its macros (None, Status, Bool) would clash with the SDK's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Counts the zero bits below a colour mask's lowest set bit: 0x00FF00 gives 8. The test for zero
// keeps an empty mask from looping forever and gives 0.
int ShiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// The host's X connection on the run loop.
class EditorWindow::DisplayWatch final : public Linux::IEventHandler {
public:
    explicit DisplayWatch(EditorWindow& owner) : owner_(owner) {}
    virtual ~DisplayWatch() = default;
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { owner_.HandleHostEvents(); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (AnswerInterface<Linux::IEventHandler>(iid, this, obj)) return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    // The count does not decide the object's lifetime: Close deletes it.
    uint32 PLUGIN_API addRef() override { return refs_.add(); }
    uint32 PLUGIN_API release() override { return refs_.drop(); }

private:
    EditorWindow& owner_;
    HostRefCount refs_;
};

EditorWindow::EditorWindow(Vst::IEditController* controller, PollRunLoop& loop)
    : controller_(controller), loop_(loop) {}

EditorWindow::~EditorWindow() { Close(); }

// Until the window exists the view is held only in a local variable, so each early failure has to
// release it by hand; Close would not see it.
bool EditorWindow::Open(std::string* error) {
    if (view_) return true;
    if (!controller_) {
        SetError(error, "no edit controller");
        return false;
    }
    IPlugView* view = controller_->createView(Vst::ViewType::kEditor);
    if (!view) {
        SetError(error, "the plug-in offers no editor");
        return false;
    }
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        view->release();
        SetError(error, "the editor cannot live in an X11 window");
        return false;
    }
    // The scale is told before getSize is asked, so that the view can take it into account in the
    // size it reports. The queried interface carries its own reference, released here.
    if (auto* scaling = QueryInterfaceOf<IPlugViewContentScaleSupport>(view)) {
        scaling->setContentScaleFactor(contentScale_);
        scaling->release();
    }
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        view->release();
        SetError(error, "cannot open the X display (is DISPLAY set?)");
        return false;
    }
    ViewRect size;
    if (view->getSize(&size) != kResultOk) size = ViewRect(0, 0, 400, 300);
    // X rejects windows with a zero side, hence at least 1 by 1.
    width_ = std::max(1, size.getWidth());
    height_ = std::max(1, size.getHeight());
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), 0, BlackPixel(display_, screen),
                                  BlackPixel(display_, screen));
    XStoreName(display_, window_, "quelmar-host: editor");
    // Without this protocol a window manager's close button would typically cut the X connection
    // instead of sending a message that HandleHostEvents can read.
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom protocols[1] = {static_cast<Atom>(deleteAtom_)};
    XSetWMProtocols(display_, window_, protocols, 1);
    // This mask brings the ConfigureNotify events that report a resize; client messages arrive
    // without one.
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    // Waits until the server has handled the requests, so the window exists there before the
    // plug-in, perhaps over a connection of its own, puts a child into it.
    XSync(display_, False);

    // Set before the view gets its frame and window, because resizeView refuses a view other than
    // view_ and the plug-in may ask for a size while attaching.
    view_ = view;
    closeRequested_ = false;
    view_->setFrame(this);
    if (view_->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk) {
        Close();
        SetError(error, "the editor refused the window");
        return false;
    }
    watch_ = new DisplayWatch(*this);
    loop_.registerEventHandler(watch_, ConnectionNumber(display_));
    return true;
}

// Each part is tested and then cleared, so this works on a half-opened window and when called
// twice. The list of resize requests is kept.
void EditorWindow::Close() {
    if (view_) {
        // The plug-in's window is a child of ours: it goes first.
        view_->removed();
        view_->setFrame(nullptr);
        view_->release();
        view_ = nullptr;
    }
    // The handler leaves the loop before the display is closed, since closing ends the descriptor
    // the loop watches.
    if (watch_) {
        loop_.unregisterEventHandler(watch_);
        delete watch_;
        watch_ = nullptr;
    }
    if (display_) {
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    window_ = 0;
    width_ = height_ = 0;
}

// With no open display the point comes back unchanged.
std::pair<int, int> EditorWindow::ScreenPoint(int x, int y) const {
    if (!display_) return {x, y};
    int rx = x, ry = y;
    ::Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
    return {rx, ry};
}

void EditorWindow::SetWindowSize(int width, int height) {
    if (!display_ || width <= 0 || height <= 0) return;
    // Stored before the resize is requested, so the ConfigureNotify that follows matches and is
    // not taken for a user's resize.
    width_ = width;
    height_ = height;
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

std::pair<int, int> EditorWindow::ProposeSize(int width, int height) {
    if (!view_) return {0, 0};
    ViewRect rect(0, 0, width, height);
    // The view corrects the rectangle in place; if it leaves it alone, the proposed size stands.
    view_->checkSizeConstraint(&rect);
    SetWindowSize(rect.getWidth(), rect.getHeight());
    view_->onSize(&rect);
    return {width_, height_};
}

tresult PLUGIN_API EditorWindow::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || view != view_ || !newSize) return kInvalidArgument;
    // Recorded before the size is applied, so a request with a zero or negative side is listed
    // although SetWindowSize ignores it.
    resizeRequests_.emplace_back(newSize->getWidth(), newSize->getHeight());
    // The host grows its window first, then tells the view.
    SetWindowSize(newSize->getWidth(), newSize->getHeight());
    return view_->onSize(newSize) == kResultOk ? kResultTrue : kResultFalse;
}

void EditorWindow::HandleHostEvents() {
    // One wake-up may stand for several events, so the queue is emptied.
    while (display_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Suppose the user drags to 1000 x 700 and the view corrects that to 900 x 600:
        // ProposeSize stores and requests 900 x 600, and the event for that size equals the stored
        // one, which ends the exchange.
        if (event.type == ClientMessage && static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_) {
            closeRequested_ = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window_ && view_ &&
                   (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
            // The user resized the window through the window manager.
            ProposeSize(event.xconfigure.width, event.xconfigure.height);
        }
    }
}

bool EditorWindow::Screenshot(const std::string& path, std::string* error) {
    if (!display_ || !view_) {
        SetError(error, "the editor is not open");
        return false;
    }
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              AllPlanes, ZPixmap);
    if (!image) {
        SetError(error, "cannot read the window's pixels");
        return false;
    }
    // This format uses 32 bits per pixel with the top 8 unused. The stride is in bytes, so rows
    // are located on the byte pointer before the cast.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Shifts come from the image's own masks, so red and blue land correctly whichever order the
    // server uses. With a red mask of 0xFF0000, pixel 0x123456 gives r = 0x12.
    const int rs = ShiftOf(image->red_mask), gs = ShiftOf(image->green_mask), bs = ShiftOf(image->blue_mask);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const std::uint32_t r = static_cast<std::uint32_t>((p & image->red_mask) >> rs) & 0xFF;
            const std::uint32_t g = static_cast<std::uint32_t>((p & image->green_mask) >> gs) & 0xFF;
            const std::uint32_t b = static_cast<std::uint32_t>((p & image->blue_mask) >> bs) & 0xFF;
            row[x] = (r << 16) | (g << 8) | b;
        }
    }
    XDestroyImage(image);
    // Cairo has to be told that the pixels were written directly, not through its drawing calls.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) SetError(error, "cannot write " + path);
    return ok;
}

tresult PLUGIN_API EditorWindow::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (AnswerInterface<IPlugFrame>(iid, this, obj)) return kResultOk;
    // A Linux plug-in finds the host's run loop on its frame.
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) return loop_.queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace morvelt::testhost
