// The test editor in a real X11 window under Xvfb, driven with XTest: the
// preset bar (hover, a step, "Save as" with a typed name, delete with its
// confirmation), the settings menu (a choice in the menu window), the band
// strip (a drag) and the update notice (hover and click). Skipped only when
// no X server can be started.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/band_strip_control.h"
#include "controls/control_tags.h"
#include "controls/kebab_menu_control.h"
#include "controls/preset_bar_control.h"
#include "controls/update_pill_control.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/popup_menu_view.h"
#include "framework/graphics/x11/x11_window.h"
#include "support/fake_delegate.h"
#include "tools/editor-shot/demo_editor.h"
#include "tools/testhost/xvfb_server.h"

#include "framework/graphics/x11/xlib.h"

#include <X11/extensions/XTest.h>

namespace morvelt::controls {
namespace {

using Region = PresetBarRegion;
using Edit = testing::FakeDelegate::Edit;

// Where the host's window sits on the screen.
constexpr int kParentX = 100, kParentY = 50;

class X11TopBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testhost::XvfbServer;
        if (!server_->Running()) return;
        setenv("DISPLAY", server_->Name().c_str(), 1);
        // One connection for the whole suite: an X server resets when its
        // last client leaves and refuses connections meanwhile.
        keeper_ = XOpenDisplay(server_->Name().c_str());
    }
    static void TearDownTestSuite() {
        if (keeper_) XCloseDisplay(keeper_);
        keeper_ = nullptr;
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!server_->Running()) GTEST_SKIP() << "no X server could be started (Xvfb)";
        display_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(display_, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor));
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), kParentX, kParentY, 542, 476, 0, 0, 0);
        XMapWindow(display_, parent_);
        XSync(display_, False);

        ui_ = std::make_unique<fw::Graphics>(&delegate_, 542, 476, 60, 1.f);
        demo::DemoEditorOptions options;
        options.session = &session_;
        demo::BuildDemoEditor(*ui_, delegate_, options);
        ui_->SetUrlOpener([this](const std::string& url) {
            session_.openedLinks.push_back(url);
            return true;
        });
        ui_->ForAllControls([this](fw::Control& c) {
            if (auto* b = dynamic_cast<PresetBarControl*>(&c)) bar_ = b;
            if (auto* k = dynamic_cast<KebabMenuControl*>(&c)) settings_ = k;
        });
        strip_ = dynamic_cast<BandStripControl*>(ui_->GetControlWithTag(ControlTag::BandStrip));
        pill_ = dynamic_cast<UpdatePillControl*>(ui_->GetControlWithTag(ControlTag::UpdatePill));
        ASSERT_TRUE(bar_ && settings_ && strip_ && pill_);
        window_ = std::make_unique<fw::X11EditorWindow>(*ui_, parent_);
        ASSERT_TRUE(window_->Ok());
        RunFor(100);
    }

    void TearDown() override {
        window_.reset();
        if (ui_) ui_->Close();
        ui_.reset();
        if (display_) {
            XDestroyWindow(display_, parent_);
            XCloseDisplay(display_);
        }
    }

    // The editor's frame clock, as the host's run loop would drive it.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            window_->Tick();
            if (done()) return true;
            pollfd fd{window_->EventFd(), POLLIN, 0};
            poll(&fd, 1, 16);
        }
        return false;
    }
    void RunFor(int ms) {
        RunUntil([] { return false; }, ms);
    }

    void MoveTo(float x, float y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), kParentX + static_cast<int>(x),
                             kParentY + static_cast<int>(y), 0);
        XFlush(display_);
    }
    void Press(bool down, unsigned button = 1) {
        XTestFakeButtonEvent(display_, button, down ? True : False, 0);
        XFlush(display_);
    }
    void ClickAt(float x, float y, unsigned button = 1) {
        MoveTo(x, y);
        RunFor(30);
        Press(true, button);
        Press(false, button);
    }
    void Type(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
    }
    unsigned long PixelAt(int x, int y) {
        XImage* image = XGetImage(display_, window_->GetWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return p & 0xFFFFFF;
    }
    fw::Rect R(Region region) const {
        const auto r = bar_->Layout();
        switch (region) {
            case Region::Previous: return r.previous;
            case Region::Next: return r.next;
            case Region::SaveAs: return r.saveAs;
            case Region::Delete: return r.del;
            case Region::Settings: return r.settings;
            default: return r.menu;
        }
    }
    bool Logged(const std::string& entry) const {
        return std::find(session_.log.begin(), session_.log.end(), entry) != session_.log.end();
    }

    static testhost::XvfbServer* server_;
    static Display* keeper_;
    Display* display_ = nullptr;
    fw::XWindowId parent_ = 0;
    testing::FakeDelegate delegate_;
    demo::DemoSession session_;
    std::unique_ptr<fw::Graphics> ui_;
    std::unique_ptr<fw::X11EditorWindow> window_;
    PresetBarControl* bar_ = nullptr;
    KebabMenuControl* settings_ = nullptr;
    BandStripControl* strip_ = nullptr;
    UpdatePillControl* pill_ = nullptr;
};

testhost::XvfbServer* X11TopBarTest::server_ = nullptr;
Display* X11TopBarTest::keeper_ = nullptr;

TEST_F(X11TopBarTest, PresetBarHoverStepSaveAsAndDelete) {
    // Hover lights the arrow's button on screen.
    const fw::Rect next = R(Region::Next);
    const int px = static_cast<int>(next.L + 2), py = static_cast<int>(next.T + 2);
    const unsigned long before = PixelAt(px, py);
    MoveTo(next.MW(), next.MH());
    ASSERT_TRUE(RunUntil([&] { return bar_->HoverRegion() == Region::Next; }));
    RunFor(50);
    EXPECT_GT(PixelAt(px, py) & 0xFF, before & 0xFF);

    // A click steps to the next preset.
    ClickAt(next.MW(), next.MH());
    ASSERT_TRUE(RunUntil([&] { return Logged("load Wide stage"); }));

    // "Save as": the entry opens over the name field prefilled and all
    // selected; the typed name replaces it.
    ClickAt(R(Region::SaveAs).MW(), R(Region::SaveAs).MH());
    ASSERT_TRUE(RunUntil([&] { return ui_->IsInTextEntry(); }));
    EXPECT_EQ(ui_->TextEntry().Text(), "Wide stage");
    RunFor(50);
    for (KeySym k : {XK_v, XK_e, XK_r, XK_s, XK_e, XK_space}) Type(k);
    Type(XK_Return);
    ASSERT_TRUE(RunUntil([&] { return Logged("save verse"); }));  // trailing space trimmed
    EXPECT_EQ(session_.currentPreset, "verse");

    // Delete asks first, the second click deletes.
    const fw::Rect del = R(Region::Delete);
    ClickAt(del.MW(), del.MH());
    ASSERT_TRUE(RunUntil([&] { return bar_->ArmedName() == "verse"; }));
    ClickAt(del.MW(), del.MH());
    ASSERT_TRUE(RunUntil([&] { return Logged("delete verse"); }));
    EXPECT_TRUE(session_.currentPreset.empty());
}

TEST_F(X11TopBarTest, SettingsMenuChoiceInTheMenuWindow) {
    const fw::Rect button = R(Region::Settings);
    ClickAt(button.MW(), button.MH());
    ASSERT_TRUE(RunUntil([&] { return ui_->IsPopupMenuOpen(); }));
    RunFor(150);
    // The menu window hangs below the button: a border, then rows and
    // separators; "Blue" is the fifteenth item.
    const fw::PopupMenu& menu = settings_->Menu();
    float y = static_cast<float>(static_cast<int>(button.B)) + fw::PopupMenuView::kBorder;
    int blue = -1;
    for (int i = 0; i < menu.NItems(); ++i) {
        if (menu.GetItem(i)->Text() == "Blue") {
            blue = i;
            break;
        }
        y += menu.GetItem(i)->IsSeparator() ? fw::PopupMenuView::kSeparatorHeight : fw::PopupMenuView::kRowHeight;
    }
    ASSERT_EQ(blue, 14);
    ClickAt(button.L + 40.f, y + fw::PopupMenuView::kRowHeight / 2.f);
    ASSERT_TRUE(RunUntil([&] { return Logged("colour 3"); }));
    EXPECT_FALSE(ui_->IsPopupMenuOpen());
    // The next opening shows the new tick.
    settings_->BuildMenu();
    EXPECT_TRUE(settings_->Menu().GetItem(blue)->IsChecked());
}

TEST_F(X11TopBarTest, DragOnTheBandStripMovesTheHighPassCutoff) {
    const float x0 = strip_->PositionToX(strip_->CutoffToX(0));
    const float y = strip_->CentreY();
    MoveTo(x0, y);
    ASSERT_TRUE(RunUntil([&] { return strip_->HoveredBand() == 0; }));  // the slope badge shows
    Press(true);
    RunFor(30);
    for (float x = x0; x <= 250.f; x += 20.f) {
        MoveTo(x, y);
        RunFor(10);
    }
    MoveTo(250, y);
    RunFor(30);
    Press(false);
    ASSERT_TRUE(RunUntil([&] { return delegate_.Count(Edit::Kind::End, 4) > 0; }));
    // x 250 of the 91..451 strip: 0.883 of the way from 20 to 1000 Hz.
    EXPECT_NEAR(delegate_.ParamValue(4), 20.0 * std::pow(50.0, (250.0 - 91.0) / 180.0), 8.0);
    EXPECT_EQ(delegate_.Count(Edit::Kind::Begin, 4), 1);
    EXPECT_EQ(delegate_.Count(Edit::Kind::Perform, 5), 0);
}

TEST_F(X11TopBarTest, UpdateNoticeHoverAndClickOpenTheLink) {
    ASSERT_TRUE(RunUntil([&] { return !pill_->PillRect().Empty(); }));
    const fw::Rect r = pill_->PillRect();
    // Drawn in its fill colour on screen.
    EXPECT_EQ(PixelAt(static_cast<int>(r.MW()), static_cast<int>(r.T + 4)), 0xFC785Cu);
    MoveTo(r.MW(), r.MH());
    ASSERT_TRUE(RunUntil([&] { return pill_->Hover(); }));
    RunFor(50);
    EXPECT_EQ(PixelAt(static_cast<int>(r.MW()), static_cast<int>(r.T + 4)), 0xFD927Cu);
    ClickAt(r.MW(), r.MH());
    ASSERT_TRUE(RunUntil([&] { return !session_.openedLinks.empty(); }));
    EXPECT_EQ(session_.openedLinks, std::vector<std::string>{"https://morvelt.example/quelmar"});
}

}  // namespace
}  // namespace morvelt::controls
