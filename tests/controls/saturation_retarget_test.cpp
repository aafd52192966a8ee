// The saturation knob and caption follow "BEEF Knob", on the UI thread.
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "controls/control_tags.h"
#include "controls/ring_knob_control.h"
#include "controls/saturation_retarget.h"
#include "framework/graphics/caption_control.h"
#include "framework/graphics/ui_thread.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

class RetargetTest : public testing::EditorFixture {
protected:
    RetargetTest() {
        fw::VectorStyle style;
        style.showLabel = style.showValue = style.hideCursor = false;
        knob = Attach(std::make_unique<RingKnobControl>(fw::Rect(446, 314, 506, 374), 14, "", style),
                      ControlTag::SaturationKnob);
        caption = Attach(std::make_unique<fw::CaptionControl>(fw::Rect(435, 390, 517, 402), 14, fw::TextStyle()),
                         ControlTag::SaturationCaption);
        delegate.SetPlain(14, 20);
        delegate.SetPlain(18, 70);
        ui.SendAllParameterValues();
    }
    RingKnobControl* knob;
    fw::CaptionControl* caption;
};

TEST_F(RetargetTest, HighBindsBothToTopSaturationWithoutTellingTheHost) {
    delegate.SetPlain(21, 1);
    Render();
    RetargetSaturationKnob(&ui, delegate);
    EXPECT_EQ(knob->GetParamIdx(0), 18);
    EXPECT_EQ(caption->GetParamIdx(0), 18);
    EXPECT_DOUBLE_EQ(knob->GetValue(0), 0.7);
    EXPECT_EQ(caption->CaptionText(), "70 %");
    EXPECT_TRUE(knob->IsDirty());
    EXPECT_TRUE(caption->IsDirty());
    EXPECT_TRUE(delegate.edits.empty());
    // Turning the knob now edits "Top Saturation".
    Down(476, 344);
    Move(476, 344 - 6, Left());
    Up(476, 338);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Perform, 18), 1);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Perform, 14), 0);
    EXPECT_NEAR(delegate.ParamValue(18), 72.5, 0.5);
    // And back to Low.
    delegate.SetPlain(21, 0);
    RetargetSaturationKnob(&ui, delegate);
    EXPECT_EQ(knob->GetParamIdx(0), 14);
    EXPECT_EQ(caption->CaptionText(), "20 %");
}

// A preset or automation of "BEEF Knob" may land while the knob is being
// dragged: the drag's gesture moves with the binding, so every edit the host
// sees stays inside a gesture of the parameter it edits.
TEST_F(RetargetTest, RetargetDuringADragMovesTheGesture) {
    Down(476, 344);
    Move(476, 344 - 6, Left());
    delegate.SetPlain(21, 1);
    RetargetSaturationKnob(&ui, delegate);
    Move(476, 344 - 12, Left());
    Up(476, 332);
    const std::string log = delegate.EditLog();
    ASSERT_EQ(log.substr(0, 3), "B14") << log;
    EXPECT_NE(log.find("E14 B18 P18="), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 3), "E18") << log;
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Begin, 14), 1);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::End, 14), 1);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Begin, 18), 1);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::End, 18), 1);
}

TEST_F(RetargetTest, WorksWithMissingControlsAndWithoutAnEditor) {
    ui.RemoveControl(caption);
    delegate.SetPlain(21, 1);
    RetargetSaturationKnob(&ui, delegate);
    EXPECT_EQ(knob->GetParamIdx(0), 18);
    RetargetSaturationKnob(nullptr, delegate);  // editor closed: nothing happens
}

TEST(DeferredUiRequestTest, OtherThreadsOnlyLeaveAFlag) {
    fw::MarkUiThread();
    fw::DeferredUiRequest request;
    EXPECT_TRUE(request.ActNowOrDefer());  // on the UI thread: act now
    EXPECT_FALSE(request.TakeDeferred());
    bool actedElsewhere = true;
    std::thread loader([&] { actedElsewhere = request.ActNowOrDefer(); });
    loader.join();
    EXPECT_FALSE(actedElsewhere);
    EXPECT_TRUE(request.TakeDeferred());
    EXPECT_FALSE(request.TakeDeferred());  // once
}

}  // namespace
}  // namespace morvelt::controls
