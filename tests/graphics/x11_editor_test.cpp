// The editor in a real X11 window under Xvfb, through the VST3 view: a test
// host window, the test host's run loop, clicks and keys sent with XTest.
// Skipped (reported as skipped) only when no X server can be started.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/graphics/graphics.h"
#include "framework/graphics/native_window.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/x11/x11_window.h"
#include "framework/vst3/editor_view.h"
#include "support/fake_delegate.h"
#include "support/probe_control.h"
#include "tools/testhost/run_loop.h"
#include "tools/testhost/xvfb_server.h"

#include "framework/graphics/x11/xlib.h"

#include <X11/extensions/XTest.h>

namespace morvelt::testing {
namespace {

using namespace Steinberg;

// What a Linux VST3 host gives the view: its frame (resizeView), which
// answers the host's run loop (the test host's, driven by poll()).
class TestHostFrame final : public IPlugFrame {
public:
    // Sizes the view asked for, in order, noted before the request is carried out.
    std::vector<std::pair<int, int>> resizes;
    // May stay empty, in which case resizeView skips the host window and only calls the view back.
    // Open sets it.
    std::function<void(int, int)> resizeHostWindow;

    // The whole round trip happens inside this call: the request is noted, the host window resized
    // and onSize called. A test can therefore check the outcome right after Graphics::Resize,
    // without running the loop.
    tresult PLUGIN_API resizeView(IPlugView* v, ViewRect* r) override {
        resizes.emplace_back(r->getWidth(), r->getHeight());
        // A host grows its own window, then tells the view.
        if (resizeHostWindow) resizeHostWindow(r->getWidth(), r->getHeight());
        return v->onSize(r);
    }
    // The view finds the run loop by querying its frame for IRunLoop, so this is where the two get
    // connected. Other unknown ids get a null pointer and kNoInterface.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        // Hands out the loop member, not the frame, so the pointer lives only as long as this
        // frame does.
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) return loop_.queryInterface(iid, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    // Constant counts: the frame is a member of the fixture and release never deletes it. The view
    // has to be let go before the fixture is destroyed, which TearDown sees to.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Needs both an event handler and a timer; it turns false as soon as either kind is gone.
    bool Registered() const { return loop_.EventHandlerCount() > 0 && loop_.TimerCount() > 0; }
    // Events sent with XTest reach the editor while the loop runs, so tests wait here for a
    // condition. The result tells whether it came true in time.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) { return loop_.RunUntil(done, timeoutMs); }
    void RunFor(int ms) { loop_.RunFor(ms); }

private:
    testhost::PollRunLoop loop_;
};

class X11EditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testhost::XvfbServer;
        // Set for the whole process, replacing an existing value, so code that opens the default
        // display also reaches this server.
        if (server_->Running()) setenv("DISPLAY", server_->Name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does.
        // That is why it checks view_ and display_ first.
        if (!server_->Running()) GTEST_SKIP() << "no X server could be started (Xvfb)";
        display_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(display_, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor));
        // The host's window for the editor, at a known place on the screen.
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 50, 542, 476, 0, 0, 0);
        XMapWindow(display_, parent_);
        // Waits until the server has created the window, so that its id is already valid for other
        // connections.
        XSync(display_, False);
    }

    // The view closes before the parent window goes, because destroying an X window also destroys
    // its children. In the closing test removed() has already been called once, so this is a
    // second call.
    void TearDown() override {
        if (view_) {
            view_->removed();
            // Gives back the reference that came with new; the view is not deleted directly.
            view_->release();
        }
        if (display_) {
            XDestroyWindow(display_, parent_);
            XCloseDisplay(display_);
        }
    }

    // Opens the editor view with `layout` on the fake delegate.
    void Open(std::function<void(fw::Graphics&)> layout) {
        view_ = new fw::EditorView(
            delegate_, [this] { return std::make_unique<fw::Graphics>(&delegate_, 542, 476, 60, 1.f); },
            std::move(layout), 542, 476);
        // XSync makes the parent's new size take effect on the server before resizeView goes on to
        // call onSize.
        frame_.resizeHostWindow = [this](int w, int h) {
            XResizeWindow(display_, parent_, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XSync(display_, False);
        };
        // The frame has to be set before attached, since attaching registers with the run loop
        // that the frame supplies.
        ASSERT_EQ(view_->setFrame(&frame_), kResultOk);
        ASSERT_EQ(view_->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
        // The X11 window id itself travels in the pointer argument; it is not the address of an
        // id.
        ASSERT_EQ(view_->attached(reinterpret_cast<void*>(parent_), "X11EmbedWindowID"), kResultOk);
        ASSERT_TRUE(frame_.Registered());
        ASSERT_EQ(delegate_.attached, view_->GetGraphics());
        // Time for the window to appear and draw before a test clicks in it or reads a pixel.
        frame_.RunFor(100);
    }

    // A click in editor coordinates (the view's window is at the parent's
    // origin, which is at (100, 50) on the screen).
    void ClickAt(int x, int y, unsigned button = 1) {
        // XTest works in screen coordinates, hence the parent's offset. The pointer has to arrive
        // before the button goes down, as a button event carries no position of its own.
        XTestFakeMotionEvent(display_, DefaultScreen(display_), 100 + x, 50 + y, 0);
        XTestFakeButtonEvent(display_, button, True, 0);
        XTestFakeButtonEvent(display_, button, False, 0);
        // Flushing only sends the requests; the caller still has to run the loop before looking
        // for an effect.
        XFlush(display_);
    }
    void Type(KeySym sym) {
        // XTest sends key codes, not symbols. No modifier is pressed, so this suits only symbols
        // on a key's unshifted level.
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
    }
    // The editor's pixel at (x, y) as the X server has it.
    unsigned long PixelAt(int x, int y) {
        auto* window = static_cast<fw::X11EditorWindow*>(view_->GetWindow());
        XImage* image = XGetImage(display_, window->GetWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        // A failed read looks like black, so a colour check only means something with another
        // colour.
        if (!image) return 0;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Keeps the low 24 bits as 0xRRGGBB, dropping what the server may hold above them: red 10,
        // green 10, blue 200 reads as 0x0A0AC8.
        return p & 0xFFFFFF;
    }

    // Shared by the tests of this suite: created before the first and deleted after the last.
    static testhost::XvfbServer* server_;
    Display* display_ = nullptr;
    fw::XWindowId parent_ = 0;
    FakeDelegate delegate_;
    TestHostFrame frame_;
    // Holds the reference from new until TearDown; null in a test that was skipped.
    fw::EditorView* view_ = nullptr;
};

testhost::XvfbServer* X11EditorTest::server_ = nullptr;

TEST_F(X11EditorTest, ClickInTheWindowReachesTheHostAsOneEdit) {
    ProbeControl* toggle = nullptr;
    Open([&](fw::Graphics& g) {
        g.AttachPanelBackground(fw::Color(255, 10, 10, 200));
        // AttachControl takes ownership, so this raw pointer is good only while the view is open.
        toggle = g.AttachControl(std::make_unique<ProbeControl>(fw::Rect(200, 200, 300, 250), 8));
        toggle->onDown = [](ProbeControl& self) {
            self.SetValue(1.0, 0);
            self.SetDirty(true);
        };
    });
    EXPECT_EQ(PixelAt(20, 20), 0x0A0AC8u);  // the background was drawn
    ClickAt(250, 225);
    // Waits for the end of the edit because it comes last; by then the log holds the complete
    // gesture.
    ASSERT_TRUE(frame_.RunUntil([&] { return delegate_.Count(FakeDelegate::Edit::Kind::End) > 0; }));
    EXPECT_EQ(delegate_.EditLog(), "B8 P8=1 E8");
    EXPECT_DOUBLE_EQ(delegate_.ParamValue(8), 1.0);
}

TEST_F(X11EditorTest, MenuWindowDeliversTheChosenItem) {
    ProbeControl* owner = nullptr;
    fw::PopupMenu menu;
    menu.AddItem("6 dB/oct");
    menu.AddItem("12 dB/oct", -1, fw::PopupMenu::kChecked);
    menu.AddItem("18 dB/oct");
    Open([&](fw::Graphics& g) {
        owner = g.AttachControl(std::make_unique<ProbeControl>(fw::Rect(100, 100, 200, 120)));
        // Captures the menu by reference, which works because the local outlives the clicks that
        // open it.
        owner->onDown = [&](ProbeControl& self) { self.GetUI()->CreatePopupMenu(self, menu, self.GetRect(), 0); };
    });
    ClickAt(150, 110);
    // The menu needs time to open before the next click, or that click would meet the editor
    // instead.
    frame_.RunFor(150);
    // Rows of 22 units below the anchor (bottom at 120), after a 1-unit
    // border: the second item's middle is 1 + 22 + 11 below.
    ClickAt(150, 120 + 34);
    ASSERT_TRUE(frame_.RunUntil([&] { return !owner->menus.empty(); }));
    ASSERT_NE(owner->menus[0], nullptr);
    // Counted from 0, so the second item is 1.
    EXPECT_EQ(owner->chosen[0], 1);
    // A click outside a menu dismisses it.
    ClickAt(150, 110);
    frame_.RunFor(150);
    // Away from the menu and from the owner's rectangle, so this click cannot open another menu.
    ClickAt(500, 20);
    ASSERT_TRUE(frame_.RunUntil([&] { return owner->menus.size() == 2; }));
    // Dismissal is reported to the owner too, with a null menu in place of the chosen one.
    EXPECT_EQ(owner->menus[1], nullptr);
}

TEST_F(X11EditorTest, TypedTextArrivesThroughTheEntry) {
    ProbeControl* field = nullptr;
    Open([&](fw::Graphics& g) {
        field = g.AttachControl(std::make_unique<ProbeControl>(fw::Rect(100, 100, 200, 120)));
        field->onDown = [](ProbeControl& self) {
            self.GetUI()->CreateTextEntry(self, fw::TextStyle(), self.GetRect(), "-20.0", 0);
        };
    });
    ClickAt(150, 110);
    // Keys typed before the entry is open would be lost, so the test waits for it and then lets
    // the loop settle.
    ASSERT_TRUE(frame_.RunUntil([&] { return view_->GetGraphics()->IsInTextEntry(); }));
    frame_.RunFor(50);
    // Typing replaces "-20.0" with "-18.5", and the backspace then takes the 5 away.
    for (KeySym k : {XK_minus, XK_1, XK_8, XK_period, XK_5}) Type(k);
    Type(XK_BackSpace);
    Type(XK_Return);
    ASSERT_TRUE(frame_.RunUntil([&] { return !field->texts.empty(); }));
    // The control receives the text as typed: the trailing point stays, since nothing parses it on
    // the way.
    EXPECT_EQ(field->texts[0], std::optional<std::string>("-18."));
}

TEST_F(X11EditorTest, ResizeGoesThroughTheHostFrameAndTheWindowFollows) {
    Open([](fw::Graphics& g) { g.AttachPanelBackground(fw::Color(255, 200, 10, 10)); });
    fw::Graphics* g = view_->GetGraphics();
    // 542 * 1.5 = 813 and 476 * 1.5 = 714, the size that the host is asked for.
    g->Resize(542, 476, 1.5f, true);
    ASSERT_EQ(frame_.resizes.size(), 1u);
    EXPECT_EQ(frame_.resizes[0], std::make_pair(813, 714));
    EXPECT_EQ(delegate_.hostResizes.back(), std::make_pair(813, 714));
    ViewRect size;
    view_->getSize(&size);
    EXPECT_EQ(size.getWidth(), 813);
    frame_.RunFor(100);
    // This point lies outside the original 542 x 476, so it shows the background only if both
    // window and drawing grew.
    EXPECT_EQ(PixelAt(800, 700), 0xC80A0Au);  // drawn to the new edge
    // The host's size proposals go through the plug-in's constraint.
    delegate_.constrain = [](int& w, int& h) {
        w = std::min(w, 1084);
        h = std::min(h, 952);
        return false;
    };
    ViewRect proposal(0, 0, 3000, 3000);
    // The constraint returns false after cutting the size, yet the view answers true with the
    // corrected rectangle: 3000 becomes 1084 wide.
    EXPECT_EQ(view_->checkSizeConstraint(&proposal), kResultTrue);
    EXPECT_EQ(proposal.getWidth(), 1084);
    EXPECT_EQ(view_->canResize(), kResultTrue);
}

TEST_F(X11EditorTest, AControlThatThrowsLosesItsEventAndTheEditorGoesOn) {
    ProbeControl* faulty = nullptr;
    ProbeControl* toggle = nullptr;
    Open([&](fw::Graphics& g) {
        // No parameter tag here, so an edit in the log can only come from the other control.
        faulty = g.AttachControl(std::make_unique<ProbeControl>(fw::Rect(20, 20, 120, 60)));
        faulty->onDown = [](ProbeControl&) { throw std::runtime_error("control failed"); };
        toggle = g.AttachControl(std::make_unique<ProbeControl>(fw::Rect(200, 200, 300, 250), 8));
        toggle->onDown = [](ProbeControl& self) {
            self.SetValue(1.0, 0);
            self.SetDirty(true);
        };
    });
    ClickAt(70, 40);
    ASSERT_TRUE(frame_.RunUntil([&] { return !faulty->events.empty(); }));
    ClickAt(250, 225);
    ASSERT_TRUE(frame_.RunUntil([&] { return delegate_.Count(FakeDelegate::Edit::Kind::End) > 0; }));
    EXPECT_EQ(delegate_.EditLog(), "B8 P8=1 E8");
    // The exception must not cost the view its handler or timer, or it would stop responding from
    // then on.
    EXPECT_TRUE(frame_.Registered());
}

TEST_F(X11EditorTest, ALayoutThatThrowsLeavesTheViewClosedAndReady) {
    // Built by hand because Open asserts that attaching succeeds, while here it has to fail.
    view_ = new fw::EditorView(
        delegate_, [this] { return std::make_unique<fw::Graphics>(&delegate_, 542, 476, 60, 1.f); },
        [](fw::Graphics&) { throw std::bad_alloc(); }, 542, 476);
    ASSERT_EQ(view_->setFrame(&frame_), kResultOk);
    // The exception from the layout becomes a result code. The checks that follow want the
    // half-built graphics, the window, the delegate's link and the loop registrations all undone.
    EXPECT_EQ(view_->attached(reinterpret_cast<void*>(parent_), "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(view_->GetGraphics(), nullptr);
    EXPECT_EQ(view_->GetWindow(), nullptr);
    EXPECT_EQ(delegate_.attached, nullptr);
    EXPECT_FALSE(frame_.Registered());
    // Runs the loop once more, so that a handler or timer left behind would get its chance to
    // fire.
    frame_.RunFor(30);
    ViewRect proposal(0, 0, 800, 700);
    EXPECT_EQ(view_->onSize(&proposal), kResultOk);  // nothing open to resize
}

TEST_F(X11EditorTest, ClosingUnregistersAndDetaches) {
    Open([](fw::Graphics& g) { g.AttachPanelBackground(fw::Color(255, 0, 0, 0)); });
    EXPECT_EQ(view_->removed(), kResultOk);
    EXPECT_FALSE(frame_.Registered());
    EXPECT_EQ(delegate_.attached, nullptr);
    EXPECT_EQ(view_->GetGraphics(), nullptr);
    frame_.RunFor(30);  // nothing left to call
    // A null parent is refused, also on a view that has been open before.
    EXPECT_EQ(view_->attached(nullptr, "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(view_->isPlatformTypeSupported("HWND"), kResultFalse);
}

}  // namespace
}  // namespace morvelt::testing
