// The right-click wrapper over a pill and over a caption.
#include <memory>

#include <gtest/gtest.h>

#include "controls/pill_toggle_control.h"
#include "controls/right_clickable.h"
#include "framework/graphics/caption_control.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

using Kind = testing::FakeDelegate::Edit::Kind;

class RightClickableTest : public testing::EditorFixture {
protected:
    // The handler comes first and the remaining arguments follow the order of the pill's own
    // constructor. The handler only records the rectangle it is given, so a test can check both
    // how often it ran and for which control.
    RightClickableTest() {
        pill = Attach(std::make_unique<RightClickable<PillToggleControl>>(
                          [this](const fw::Rect& r) { opened.push_back(r); }, fw::Rect(25, 422, 71, 442), 6, "HP", "HP",
                          fw::TextStyle(), 1.f, fw::Color(255, 1, 2, 3), false),
                      111);
    }
    RightClickable<PillToggleControl>* pill;
    std::vector<fw::Rect> opened;
};

// Slot 0 keeps the wrapped control's parameter, while slot 1 has none. Every position reports slot
// 1, even one outside the control, so a lookup by position finds no parameter under the mouse.
TEST_F(RightClickableTest, AddsAnUnboundSlotReportedEverywhere) {
    ASSERT_EQ(pill->NVals(), 2);
    EXPECT_EQ(pill->GetParamIdx(0), 6);
    EXPECT_EQ(pill->GetParamIdx(1), fw::kNoParameter);
    EXPECT_DOUBLE_EQ(pill->GetValue(1), 0.0);
    EXPECT_EQ(pill->GetValIdxForPos(30, 430), 1);
    EXPECT_EQ(pill->GetValIdxForPos(-100, -100), 1);
}

TEST_F(RightClickableTest, RightClickRunsTheHandlerAndLeavesTheParameter) {
    const double before = delegate.ParamValue(6);
    Click(30, 430, Right());
    ASSERT_EQ(opened.size(), 1u);
    // The handler receives the control's own bounds, not the click position.
    EXPECT_EQ(opened[0], fw::Rect(25, 422, 71, 442));
    EXPECT_TRUE(platform.hostMenus.empty());
    // The press's gesture was closed by the wrapper, once.
    EXPECT_EQ(delegate.EditLog(), "B6 E6");
    EXPECT_DOUBLE_EQ(delegate.ParamValue(6), before);
}

TEST_F(RightClickableTest, OtherPressesAreTheWrappedControls) {
    Click(30, 430);  // left: toggles "High-Pass On" off
    EXPECT_EQ(delegate.EditLog(), "B6 P6=0 E6");
    delegate.ClearEdits();
    // Calling the control directly skips the press handling in ui that opens a gesture, so the log
    // has P6=1 without B6 or E6.
    pill->OnMouseDown(30, 430, LeftAndRight());  // right with left held: also a toggle
    EXPECT_EQ(delegate.EditLog(), "P6=1");
    EXPECT_TRUE(opened.empty());
}

TEST_F(RightClickableTest, DoubleClickResetsSlotZeroToItsDefault) {
    delegate.SetPlain(6, 0.0);
    // The pill has to learn the new off state first, or its first press would toggle from a stale
    // value.
    ui.SendAllParameterValues();
    DownAt(30, 430, 1000);
    Up(30, 430);  // first press: toggles on
    DownAt(30, 430, 1200);
    Up(30, 430);  // second: reset to the default (on) and tell the host
    // The second edit tells the reset from a plain toggle: another toggle would have sent P6=0.
    EXPECT_EQ(delegate.EditLog(), "B6 P6=1 E6 B6 P6=1 E6");
}

TEST_F(RightClickableTest, OverACaptionDoubleClickResetsTheCutoff) {
    // This rectangle starts at y 444, below the pill's bottom at 442, so clicks at (40, 450) reach
    // the caption alone.
    auto* caption = Attach(std::make_unique<RightClickable<fw::CaptionControl>>(
                               [this](const fw::Rect& r) { opened.push_back(r); }, fw::Rect(8, 444, 88, 458), 4,
                               fw::TextStyle(), fw::Color(0, 0, 0, 0), true),
                           110);
    delegate.SetPlain(4, 250.0);
    ui.SendAllParameterValues();
    EXPECT_EQ(caption->CaptionText(), "250.0 Hz");
    DownAt(40, 450, 3000);  // the caption's own click opens its entry
    Up(40, 450);
    EXPECT_TRUE(ui.IsInTextEntry());
    DownAt(40, 450, 3150);
    Up(40, 450);
    EXPECT_FALSE(ui.IsInTextEntry());
    EXPECT_DOUBLE_EQ(delegate.ParamValue(4), 20.0);
    // Exactly one value is sent, the reset to 20. The entry opened by the first press must close
    // without also sending its 250.
    EXPECT_EQ(delegate.Count(Kind::Perform, 4), 1);
    EXPECT_EQ(delegate.Count(Kind::Begin, 4), delegate.Count(Kind::End, 4));
    Click(40, 450, Right());
    // Both wrappers record into the same vector, so the rectangle checked next shows which one
    // ran.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], fw::Rect(8, 444, 88, 458));
}

}  // namespace
}  // namespace morvelt::controls
