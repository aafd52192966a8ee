// The band strip: handle and pass-band geometry, dragging within each half,
// the slope badge with its hover hold, the slope menu and its gestures.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/band_strip_control.h"
#include "controls/palette.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;
using testing::EditorFixture;
using Edit = testing::FakeDelegate::Edit;

constexpr fw::Color kAccent{255, 94, 201, 120};
// The design strip {85, 404, 457, 440} at scale 1: the inner ends at 91 and
// 451, the row from y 425, the centre line at 432.5, the gap 268..274.
constexpr float kInnerL = 91.f, kInnerR = 451.f, kCy = 432.5f;

class BandStripTest : public EditorFixture {
protected:
    BandStripTest() {
        strip = Attach(std::make_unique<BandStripControl>(fw::Rect(85, 404, 457, 440), 4, 5, 6, 7, 22, 23, 1.f,
                                                          kAccent.WithAlpha(60), fw::TextStyle(11.f, WhiteAt(107)),
                                                          21.f));
        strip->SetClock([this] { return now; });
        Set(6, 1);
        Set(7, 1);
    }
    // A parameter changed by the plug-in (or the host).
    void Set(int param, double plain) {
        delegate.SetPlain(param, plain);
        ui.SendParameterValue(param, delegate.ParamNormalized(param));
    }
    float HandleX(int band) const { return strip->PositionToX(strip->CutoffToX(band)); }
    std::vector<fw::DrawOp> Segments(const fw::Color& c) const {
        std::vector<fw::DrawOp> out;
        for (const auto& op : canvas.OfKind(Op::FillRect))
            if (op.color == c) out.push_back(op);
        return out;
    }

    BandStripControl* strip = nullptr;
    BandStripControl::Clock::time_point now{};
};

TEST_F(BandStripTest, HandlesSitOnLogarithmicHalves) {
    struct Case {
        double hp, lp;
        float hpX, lpX;
    };
    const float mid = (kInnerL + kInnerR) / 2.f;
    const Case cases[] = {
        {20, 20000, kInnerL, kInnerR},
        {1000, 1000, mid, mid},
        {100, 4472.136, kInnerL + 180.f * 0.4114f, mid + 90.f},  // ln 5 / ln 50; half way up the low-pass range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        Set(4, c.hp);
        Set(5, c.lp);
        EXPECT_NEAR(HandleX(0), c.hpX, 0.05f);
        EXPECT_NEAR(HandleX(1), c.lpX, 0.05f);
        Render();
        const auto circles = canvas.OfKind(Op::FillCircle);
        ASSERT_EQ(circles.size(), 2u);
        EXPECT_NEAR(circles[0].rect.MW(), c.hpX, 0.05f);
        EXPECT_NEAR(circles[0].rect.MH(), kCy, 0.01f);
        EXPECT_NEAR(circles[0].rect.W(), 12.f, 0.01f);
        EXPECT_FALSE(circles[0].blended);
    }
}

TEST_F(BandStripTest, PassBandRunsBetweenTheCutoffsOfTheBandsThatAreOn) {
    struct Case {
        bool hpOn, lpOn;
        std::vector<std::pair<float, float>> band;  // accent segments
        fw::Color hpHandle, lpHandle;
    };
    const float hp100 = kInnerL + 180.f * 0.41140f;
    const Case cases[] = {
        {false, false, {{kInnerL, 268}, {274, kInnerR}}, WhiteAt(56), WhiteAt(56)},  // all but the centre gap
        {true, false, {{hp100, 268}, {274, kInnerR}}, kWhite, WhiteAt(56)},
        {true, true, {{hp100, 268}, {274, kInnerL + 180.f + 90.f}}, kWhite, kWhite},
    };
    Set(4, 100);
    Set(5, 4472.136);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hpOn << c.lpOn);
        Set(6, c.hpOn);
        Set(7, c.lpOn);
        Render();
        const auto track = Segments(WhiteAt(18));
        ASSERT_EQ(track.size(), 2u);
        EXPECT_FLOAT_EQ(track[0].rect.L, kInnerL);
        EXPECT_FLOAT_EQ(track[0].rect.R, 268.f);
        EXPECT_FLOAT_EQ(track[0].rect.T, kCy - 1.5f);
        const auto band = Segments(kAccent);  // the accent at full opacity
        ASSERT_EQ(band.size(), c.band.size());
        for (std::size_t i = 0; i < band.size(); ++i) {
            EXPECT_NEAR(band[i].rect.L, c.band[i].first, 0.05f);
            EXPECT_NEAR(band[i].rect.R, c.band[i].second, 0.05f);
        }
        const auto circles = canvas.OfKind(Op::FillCircle);
        EXPECT_EQ(circles[0].color, c.hpHandle);  // drawn at the cutoff even while off
        EXPECT_EQ(circles[1].color, c.lpHandle);
    }
    // Both cutoffs in one half of the gap: no pass band piece of zero width.
    Set(4, 1000);
    Set(5, 1000);
    Render();
    EXPECT_TRUE(Segments(kAccent).empty());
}

TEST_F(BandStripTest, DragMovesTheNearerHandleWithinItsOwnHalf) {
    Set(4, 100);
    Set(5, 10000);
    // Press on the high-pass side and drag far into the right half: pinned
    // at 1000 Hz. One gesture for both cutoffs.
    Down(150, kCy);
    EXPECT_EQ(strip->DraggingBand(), 0);
    ui.OnMouseMove(Dev(420), Dev(kCy), Left());
    Up(420, kCy);
    EXPECT_NEAR(delegate.ParamValue(4), 1000.0, 1e-6);
    EXPECT_NEAR(delegate.ParamValue(5), 10000.0, 1e-3);
    EXPECT_EQ(delegate.Count(Edit::Kind::Begin, 4), 1);
    EXPECT_EQ(delegate.Count(Edit::Kind::End, 4), 1);
    EXPECT_EQ(delegate.Count(Edit::Kind::Begin, 5), 1);
    EXPECT_EQ(delegate.Count(Edit::Kind::Perform, 5), 0);
    EXPECT_EQ(strip->DraggingBand(), -1);
    // The low-pass handle into the left half: pinned at 1000 Hz; a press
    // jumps the handle to the pointer at once.
    Set(4, 20);
    Down(440, kCy);
    EXPECT_NEAR(delegate.ParamValue(5), 1000.0 * std::pow(20.0, (440.0 - 91.0 - 180.0) / 180.0), 0.5);
    ui.OnMouseMove(Dev(100), Dev(kCy), Left());
    Up(100, kCy);
    EXPECT_NEAR(delegate.ParamValue(5), 1000.0, 1e-6);
    // Equidistant from both handles: the high-pass one is dragged.
    Set(4, 20);
    Set(5, 20000);
    Down(271, kCy);
    EXPECT_EQ(strip->DraggingBand(), 0);
    Up(271, kCy);
    EXPECT_NEAR(delegate.ParamValue(4), 1000.0, 1e-6);
}

TEST_F(BandStripTest, BadgeShowsTheHoveredBandsSlopeAndHoldsForAMoment) {
    Set(4, 20);
    Set(22, 3);  // 24 dB/oct
    Move(95, 430);
    EXPECT_EQ(strip->HoveredBand(), 0);
    Render();
    const fw::DrawOp* badge = canvas.FindText("24 dB/oct");
    ASSERT_NE(badge, nullptr);
    // Clamped off the strip's left edge: 33 units from it.
    EXPECT_EQ(badge->rect, fw::Rect(85, 404.5f, 151, 422.5f));
    EXPECT_EQ(strip->HandleRect(0), badge->rect);
    EXPECT_EQ(canvas.OfKind(Op::DrawRoundRect)[0].color, WhiteAt(56));
    EXPECT_EQ(canvas.OfKind(Op::FillRoundRect)[0].color, (fw::Color{250, 24, 24, 24}));

    // Leaving: the badge stays 300 ms, then goes at the next redraw check.
    Move(200, 430);
    EXPECT_TRUE(strip->HoverHeld());
    now += std::chrono::milliseconds(299);
    strip->IsDirty();
    EXPECT_EQ(strip->HoveredBand(), 0);
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(strip->IsDirty());
    EXPECT_EQ(strip->HoveredBand(), -1);
    Render();
    EXPECT_EQ(canvas.FindText("24 dB/oct"), nullptr);

    // Coming back during the hold keeps it; the badge itself counts as the
    // band's (it sits above the row, where handles do not react).
    Move(95, 430);
    Move(200, 430);
    Move(120, 410);  // on the badge
    EXPECT_EQ(strip->HoveredBand(), 0);
    EXPECT_FALSE(strip->HoverHeld());
    ui.OnMouseLeave();
    EXPECT_TRUE(strip->HoverHeld());

    // Both handles within reach: the low-pass badge wins.
    Set(4, 1000);
    Set(5, 1000);
    Set(23, 5);
    Move(271, 430);
    EXPECT_EQ(strip->HoveredBand(), 1);
    Render();
    EXPECT_NE(canvas.FindText("48 dB/oct"), nullptr);
}

TEST_F(BandStripTest, ClickInTheBadgeBandDoesNothingUnlessItHitsTheBadge) {
    Set(4, 200);
    Click(300, 410);  // above the row, no badge shown
    EXPECT_EQ(delegate.Count(Edit::Kind::Perform), 0);
    EXPECT_EQ(platform.menusShown, 0);
    Move(HandleX(0), 430);
    const fw::Rect badge = strip->HandleRect(0);
    Click(badge.MW(), badge.MH());  // on the visible badge: the slope menu
    EXPECT_EQ(platform.menusShown, 1);
    EXPECT_EQ(strip->MenuBand(), 0);
    EXPECT_EQ(delegate.Count(Edit::Kind::Perform), 0);
}

TEST_F(BandStripTest, RightClickOpensTheNearerBandsSlopeMenuAndClosesThePressGestures) {
    Set(4, 20);
    Set(5, 20000);
    Set(23, 3);
    delegate.ClearEdits();
    Down(440, 412, Right());  // anywhere on the strip, even above the row
    EXPECT_TRUE(platform.hostMenus.empty());  // the unbound slot: never the host's menu
    ASSERT_TRUE(platform.shownMenu.has_value());
    EXPECT_EQ(strip->MenuBand(), 1);
    EXPECT_EQ(platform.menuAnchor, strip->HandleRect(1));
    const fw::PopupMenu& menu = *platform.shownMenu;
    ASSERT_EQ(menu.NItems(), 6);
    EXPECT_EQ(menu.GetItem(0)->Text(), "6 dB/oct");
    EXPECT_EQ(menu.GetItem(5)->Text(), "48 dB/oct");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(menu.GetItem(i)->IsChecked(), i == 3);
    Up(440, 412);
    EXPECT_EQ(delegate.EditLog(), "B4 B5 E4 E5");  // closed before the menu, not again at the release

    ui.PopupMenuClosed({1});  // "12 dB/oct"
    EXPECT_EQ(delegate.EditLog(), "B4 B5 E4 E5 B23 P23=0.2 E23");
    EXPECT_DOUBLE_EQ(delegate.ParamValue(23), 1.0);
    EXPECT_EQ(strip->MenuBand(), -1);
    // Dismissed: nothing sent; the band stays until the next opening.
    delegate.ClearEdits();
    strip->OpenSlopeMenu(0, fw::Rect(25, 422, 71, 442));
    ui.PopupMenuClosed({});
    EXPECT_TRUE(delegate.edits.empty());
    EXPECT_EQ(strip->MenuBand(), 0);
    // A right click with the left button held is a press, not the menu.
    Down(440, kCy, LeftAndRight());
    EXPECT_EQ(strip->DraggingBand(), 1);
    Up(440, kCy);
}

TEST_F(BandStripTest, DoubleClickResetsOnlyTheCutoffs) {
    Set(4, 300);
    Set(5, 5000);
    Set(6, 0);
    Set(22, 4);
    DownAt(200, kCy, 5000);
    Up(200, kCy);
    DownAt(200, kCy, 5100);
    Up(200, kCy);
    EXPECT_DOUBLE_EQ(delegate.ParamValue(4), 20.0);
    EXPECT_DOUBLE_EQ(delegate.ParamValue(5), 20000.0);
    EXPECT_DOUBLE_EQ(delegate.ParamValue(6), 0.0);
    EXPECT_DOUBLE_EQ(delegate.ParamValue(22), 4.0);
    EXPECT_EQ(delegate.Count(Edit::Kind::Begin, 6), 0);
}

TEST_F(BandStripTest, OnOffChangesFromTheHostRedrawAndResizeRescales) {
    Render();
    EXPECT_FALSE(strip->IsDirty());
    delegate.SetPlain(6, 0);  // no slot follows it
    EXPECT_TRUE(strip->IsDirty());
    Render();
    EXPECT_FALSE(strip->IsDirty());

    strip->SetTargetAndDrawRects(fw::Rect(170, 808, 914, 880));
    EXPECT_FLOAT_EQ(strip->DrawingScale(), 2.f);
    EXPECT_FLOAT_EQ(strip->RowTop(), 808.f + 42.f);
    Render();
    EXPECT_NEAR(canvas.OfKind(Op::FillCircle)[0].rect.W(), 24.f, 0.01f);
}

}  // namespace
}  // namespace morvelt::controls
