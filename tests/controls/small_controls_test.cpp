// The small controls: pill toggle, BEEF selector, scrim, dot slider, ring
// knob; what they draw (recording canvas) and what they send.
#include <memory>

#include <gtest/gtest.h>

#include "controls/beef_select_control.h"
#include "controls/dot_slider_control.h"
#include "controls/palette.h"
#include "controls/pill_toggle_control.h"
#include "controls/ring_knob_control.h"
#include "controls/scrim_control.h"
#include "support/editor_fixture.h"
#include "support/probe_control.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;
using testing::EditorFixture;
using testing::ProbeControl;

// Alpha is the first component, so this accent is fully opaque.
constexpr fw::Color kAccent{255, 80, 200, 120};
const fw::TextStyle kPillText(11.5f, WhiteAt(107));

class SmallControlsTest : public EditorFixture {};

// The value alone picks the text: above 0.5 the second one, otherwise the first. The light is on
// when "value above 0.5" differs from the inverted flag, so an inverted pill at 0.0 is lit and at
// 1.0 is dark.
TEST_F(SmallControlsTest, PillShowsTextByValueAndLightByLitState) {
    struct Case {
        double value;
        bool inverted;
        const char* text;
        bool lit;
    };
    const Case cases[] = {
        {0.0, true, "ACTIVE", true},     // the bypass pill while active
        {1.0, true, "BYPASSED", false},  // and while bypassed
        {0.5, true, "ACTIVE", true},     // exactly 0.5 counts as off
        {1.0, false, "BYPASSED", true}, {0.5, false, "ACTIVE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Without this the pills of earlier cases would be drawn too, and the single text, outline
        // and dot expected below would not hold.
        ui.RemoveAllControls();
        auto* pill = Attach(std::make_unique<PillToggleControl>(fw::Rect(429, 45, 517, 73), 8, "ACTIVE", "BYPASSED",
                                                                kPillText, 1.f, kAccent.WithAlpha(90), c.inverted));
        pill->SetValue(c.value, 0);
        Render();
        ASSERT_EQ(canvas.Texts(), std::vector<std::string>{c.text});
        const auto outline = canvas.OfKind(Op::DrawRoundRect);
        const auto dot = canvas.OfKind(Op::FillEllipse);
        ASSERT_EQ(outline.size(), 1u);
        ASSERT_EQ(dot.size(), 1u);
        EXPECT_EQ(outline[0].color, c.lit ? WhiteAt(107) : WhiteAt(56));
        // The pill is built with the accent at alpha 90, yet a lit dot must come out at alpha 255.
        EXPECT_EQ(dot[0].color, c.lit ? kAccent : WhiteAt(56));  // the accent at full opacity
        EXPECT_FALSE(canvas.FindText(c.text)->blended);          // text: no blend
    }
}

TEST_F(SmallControlsTest, PillGeometryFollowsHeightAndScale) {
    auto* pill = Attach(
        std::make_unique<PillToggleControl>(fw::Rect(25, 422, 71, 442), 6, "HP", "HP", kPillText, 2.f, kAccent, false));
    Render();
    const auto body = canvas.OfKind(Op::FillRoundRect);
    ASSERT_EQ(body.size(), 1u);
    // The radius is half the height: (442 - 422) / 2 = 10.
    EXPECT_FLOAT_EQ(body[0].radius, 10.f);
    EXPECT_EQ(body[0].color, PillToggleControl::kBackground);
    // Left edge 25 + 0.6 * 10 = 31; the dot is 5 * 2 = 10 across and centred on y 432, hence 427
    // to 437.
    EXPECT_EQ(pill->DotBounds(), fw::Rect(31, 427, 41, 437));  // left + 0.6 r, 5 s across
    // The text area begins where the dot ends, at 41, and stops 6 units (0.6 r) short of the right
    // edge at 71.
    EXPECT_EQ(canvas.FindText("HP")->rect, fw::Rect(41, 422, 65, 442));
}

TEST_F(SmallControlsTest, PillClickFlipsTheValueInsideTheFrameworkGesture) {
    auto* pill = Attach(std::make_unique<PillToggleControl>(fw::Rect(0, 0, 88, 28), 8, "ACTIVE", "BYPASSED", kPillText,
                                                            1.f, kAccent, true));
    // Exactly 0.5 counts as off, so the first click must send 1. A flip computed as 1 - value
    // would stay at 0.5.
    pill->SetValue(0.5, 0);
    Click(10, 10);
    EXPECT_EQ(delegate.EditLog(), "B8 P8=1 E8");
    Click(10, 10);
    // The log accumulates over both clicks; each has its own begin and end around a single value.
    EXPECT_EQ(delegate.EditLog(), "B8 P8=1 E8 B8 P8=0 E8");
    // A right click on an unwrapped pill is the host's menu.
    Click(10, 10, Right());
    EXPECT_EQ(platform.hostMenus.size(), 1u);
    // The right click must not have toggled the pill, which still holds the 0 from the second
    // click.
    EXPECT_DOUBLE_EQ(pill->GetValue(0), 0.0);
}

class BeefTest : public EditorFixture {
protected:
    // Both boxes are 12 units square in a 14-unit high strip, so they sit 1 unit in from top and
    // bottom: 376 + 1 = 377 to 389.
    BeefSelectControl* Make() {
        const fw::TextStyle letter(10.f, fw::Color(255, 255, 255, 255));
        return Attach(std::make_unique<BeefSelectControl>(fw::Rect(435, 376, 517, 390), 21, kAccent,
                                                          fw::TextStyle(14.f, kWhite), letter,
                                                          letter.WithColor(fw::Color(255, 0, 0, 0)), 12.f, 2.f));
    }
};

TEST_F(BeefTest, SelectedBoxIsFilledWithABlackLetter) {
    auto* beef = Make();
    // Low and High run on the same control, so the second pass also shows that the filled and the
    // outlined box trade places.
    for (double v : {0.0, 1.0}) {
        beef->SetValue(v, 0);
        Render();
        const bool high = v >= 0.5;
        const auto filled = canvas.OfKind(Op::FillRoundRect);
        const auto stroked = canvas.OfKind(Op::DrawRoundRect);
        // One box of each kind must exist before the index accesses below, and it also rules out
        // both boxes being drawn as selected.
        ASSERT_EQ(filled.size(), 1u);
        ASSERT_EQ(stroked.size(), 1u);
        EXPECT_EQ(filled[0].rect, high ? beef->RightBox() : beef->LeftBox());
        EXPECT_EQ(stroked[0].rect, high ? beef->LeftBox() : beef->RightBox());
        EXPECT_EQ(filled[0].color, kAccent);
        EXPECT_FLOAT_EQ(filled[0].radius, 2.f);
        const fw::DrawOp* selected = canvas.FindText(high ? "H" : "L");
        const fw::DrawOp* other = canvas.FindText(high ? "L" : "H");
        EXPECT_EQ(selected->color, fw::Color(255, 0, 0, 0));
        EXPECT_EQ(other->color, fw::Color(255, 255, 255, 255));
        // The word is laid out over the whole control rectangle, not just the gap between the
        // boxes.
        EXPECT_EQ(canvas.FindText("BEEF")->rect, beef->GetRect());
    }
    EXPECT_EQ(beef->LeftBox(), fw::Rect(435, 377, 447, 389));
}

TEST_F(BeefTest, OnlyAClickOnTheOtherBoxSendsAValue) {
    auto* beef = Make();
    struct Case {
        float x;
        const char* sent;
    };
    // The cases depend on their order, as each starts from the selection the last one left: the
    // second click at 510 sends nothing because High is already chosen. A begin and end are logged
    // even when no value is sent.
    const Case cases[] = {
        {476, "B21 E21"},        // the word between the boxes: nothing sent
        {440, "B21 E21"},        // the selected box (Low)
        {510, "B21 P21=1 E21"},  // High
        {510, "B21 E21"},        // High again
        {436, "B21 P21=0 E21"},  // back to Low
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Cleared per case, so each expected string describes one click alone.
        delegate.ClearEdits();
        Click(c.x, 383);
        EXPECT_EQ(delegate.EditLog(), c.sent);
    }
    EXPECT_DOUBLE_EQ(beef->GetValue(0), 0.0);
}

TEST_F(SmallControlsTest, ScrimCoversOnlyWhileBypassedAndNeverTakesAClick) {
    auto* below = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 100, 542, 476)));
    // Attached after the probe and covering it, the scrim would be the first to catch a click if
    // it took any.
    auto* scrim = Attach(std::make_unique<ScrimControl>(fw::Rect(0, 76, 542, 476), 8, fw::Color(179, 10, 10, 10)));
    for (double v : {0.0, 0.5, 1.0}) {
        scrim->SetValue(v, 0);
        Render();
        // Exactly 0.5 still counts as not bypassed. The zero count also relies on the probe
        // drawing no filled rectangle of its own.
        EXPECT_EQ(canvas.OfKind(Op::FillRect).size(), v > 0.5 ? 1u : 0u);
    }
    // These checks need the loop to end on 1.0, the one value for which there is a rectangle to
    // look at.
    EXPECT_EQ(canvas.OfKind(Op::FillRect)[0].color, fw::Color(179, 10, 10, 10));
    EXPECT_FALSE(canvas.OfKind(Op::FillRect)[0].blended);
    Click(200, 200);
    // The scrim is still showing at this point, and the press must nevertheless reach the control
    // underneath.
    EXPECT_EQ(below->CountEvent("down"), 1);
}

TEST_F(SmallControlsTest, AddDotSliderBuildsTheSliderTheLayoutAsksFor) {
    fw::VectorStyle style;
    style.showLabel = style.showValue = style.drawFrame = style.hideCursor = false;
    style.Set(fw::ColorRole::Shadow, WhiteAt(18))
        .Set(fw::ColorRole::Extra1, kAccent)
        .Set(fw::ColorRole::Foreground, fw::Color(255, 250, 250, 250))
        .Set(fw::ColorRole::Pressed, fw::Color(255, 210, 210, 210));
    DotSliderControl* slider =
        AddDotSlider(ui, style, 1.f, 18.f, 3.f, fw::Color(255, 20, 20, 20), fw::Rect(139, 126, 157, 322), 1, 106);
    // The helper both returns the slider and registers it under the tag, so either route must lead
    // to the same object.
    ASSERT_EQ(ui.GetControlWithTag(106), slider);
    EXPECT_FLOAT_EQ(slider->DotDiameter(), 18.f);
    EXPECT_FLOAT_EQ(slider->TrackWidth(), 3.f);
    EXPECT_DOUBLE_EQ(slider->Gearing(), 4.0);
    EXPECT_FALSE(slider->HandleInsideTrack());
    slider->SetValue(0.5, 0);
    Render();
    const auto rounds = canvas.OfKind(Op::FillRoundRect);
    ASSERT_EQ(rounds.size(), 2u);  // track, then the filled part
    EXPECT_EQ(rounds[0].color, WhiteAt(18));
    // The track is 3 wide around x 148 and is shortened by half a dot (9) at both ends: 126 + 9 =
    // 135 and 322 - 9 = 313. The dot thus stays inside the rectangle at either extreme.
    EXPECT_EQ(rounds[0].rect, fw::Rect(146.5f, 135, 149.5f, 313));
    EXPECT_FLOAT_EQ(rounds[0].radius, 1.5f);
    EXPECT_EQ(rounds[1].color, kAccent);
    // At 0.5 the filled part begins midway between 135 and 313, at 224, and runs to the bottom.
    // The dot is centred on the same y: 215 to 233.
    EXPECT_EQ(rounds[1].rect, fw::Rect(146.5f, 224, 149.5f, 313));
    const auto dot = canvas.OfKind(Op::FillEllipse);
    const auto ring = canvas.OfKind(Op::DrawEllipse);
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].rect, fw::Rect(139, 215, 157, 233));
    EXPECT_EQ(dot[0].color, fw::Color(255, 250, 250, 250));
    EXPECT_FLOAT_EQ(ring[0].thickness, 1.5f);
    EXPECT_EQ(ring[0].color, fw::Color(255, 20, 20, 20));
    // Pressed colour while dragged; a dot below 1 pixel is drawn at 1.
    Down(148, 224);
    // The size changes while the button is held, so a single render shows both the pressed colour
    // and the minimum dot size.
    slider->SetDotDiameter(0.2f);
    Render();
    EXPECT_EQ(canvas.OfKind(Op::FillEllipse)[0].color, fw::Color(255, 210, 210, 210));
    EXPECT_FLOAT_EQ(canvas.OfKind(Op::FillEllipse)[0].rect.W(), 1.f);
    Up(148, 224);
}

TEST_F(SmallControlsTest, RingKnobStrokesTheWholeRingBeforeTheValueArc) {
    fw::VectorStyle style;
    style.showLabel = style.showValue = style.drawFrame = style.hideCursor = false;
    style.Set(fw::ColorRole::Extra1, kAccent);
    auto* knob = Attach(std::make_unique<RingKnobControl>(fw::Rect(36, 314, 96, 374), 0, "", style, false, false,
                                                          -135.f, 135.f, -135.f, fw::Direction::Vertical, 4.0, 2.f));
    // The ring spans 270 degrees, so 0.75 ends the value arc at -135 + 0.75 * 270 = 67.5.
    knob->SetValue(0.75, 0);
    Render();
    const auto arcs = canvas.OfKind(Op::DrawArc);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].color, WhiteAt(56));
    EXPECT_FLOAT_EQ(arcs[0].startDeg, -135.f);
    EXPECT_FLOAT_EQ(arcs[0].endDeg, 135.f);
    EXPECT_FLOAT_EQ(arcs[0].thickness, 2.f);
    EXPECT_EQ(arcs[1].color, kAccent);
    EXPECT_FLOAT_EQ(arcs[1].startDeg, -135.f);
    EXPECT_FLOAT_EQ(arcs[1].endDeg, 67.5f);
    // Equal radii place the value arc exactly over the ring, which is why the ring has to be
    // stroked first.
    EXPECT_FLOAT_EQ(arcs[1].radius, arcs[0].radius);
    // The first knob must go, or its two arcs would be recorded along with the second knob's.
    ui.RemoveAllControls();
    Attach(std::make_unique<RingKnobControl>(fw::Rect(0, 0, 60, 60), 0, "", style, false, false, -135.f, 135.f, -135.f,
                                             fw::Direction::Vertical, 4.0, 0.f));
    Render();
    EXPECT_TRUE(canvas.OfKind(Op::DrawArc).empty());  // no track size: no ring
}

}  // namespace
}  // namespace morvelt::controls
