// The toolkit's own controls: knob, slider, caption, text, panel, track.
#include <memory>

#include <gtest/gtest.h>

#include "framework/graphics/caption_control.h"
#include "framework/graphics/knob_control.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/slider_control.h"
#include "framework/graphics/text_control.h"
#include "framework/graphics/track_control.h"
#include "support/editor_fixture.h"
#include "support/probe_control.h"

namespace morvelt::testing {
namespace {

using Op = fw::DrawOp::Kind;

// Adds one bare style to the shared fixture. The tests below press and move at editor coordinates,
// then check three ends of the same path: the control's value, the edits the delegate recorded,
// and the shapes in the recording canvas.
class VectorControlsTest : public EditorFixture {
protected:
    // With label, value text and frame off, the shape counts below hold for the control's own
    // drawing, such as exactly one arc and one circle for a knob.
    static fw::VectorStyle Plain() {
        fw::VectorStyle s;
        s.showLabel = s.showValue = s.drawFrame = false;
        s.hideCursor = false;
        return s;
    }
};

TEST_F(VectorControlsTest, KnobDragTakesGearingKnobHeightsForFullTravel) {
    // 60 x 60 knob, gearing 4: 240 units of vertical drag cover 0..1.
    auto* knob = Attach(std::make_unique<fw::KnobControlBase>(fw::Rect(0, 0, 60, 60), 12, "", Plain()));
    Down(30, 30);
    // The press itself leaves the value at its starting 0; moving 60 of the 240 units upwards (y
    // shrinks) adds 60 / 240 = 0.25.
    Move(30, 30 - 60, Left());
    EXPECT_NEAR(knob->GetValue(0), 0.25, 1e-9);
    Move(30, -1000, Left());  // clamped at the top
    EXPECT_DOUBLE_EQ(knob->GetValue(0), 1.0);
    Move(30, -1100, Left());  // no change: nothing sent
    Up(30, -1100);
    // Two values were sent, 0.25 and 1.0. The last move stays at the clamped 1.0, so it adds no
    // third, and the whole drag sits inside one begin and one end.
    EXPECT_EQ(delegate.Count(FakeDelegate::Edit::Kind::Perform, 12), 2);
    EXPECT_EQ(delegate.Count(FakeDelegate::Edit::Kind::Begin, 12), 1);
    EXPECT_EQ(delegate.Count(FakeDelegate::Edit::Kind::End, 12), 1);
    EXPECT_DOUBLE_EQ(delegate.ParamValue(12), 12.0);
    // A double click changes nothing.
    DownAt(30, 30, 50000);
    Up(30, 30);
    // Only 100 ms after the previous press, so this counts as a double click. DownAt is needed
    // because Down spaces presses 1000 ms apart.
    DownAt(30, 30, 50100);
    Up(30, 30);
    EXPECT_DOUBLE_EQ(knob->GetValue(0), 1.0);
}

TEST_F(VectorControlsTest, KnobDrawsValueArcFromAnchorToValueAngle) {
    auto* knob = Attach(std::make_unique<fw::KnobControlBase>(fw::Rect(0, 0, 60, 60), 12, "", Plain()));
    // Halfway must land on 0 degrees, as it does for a 270 degree sweep from -135: -135 + 0.5 *
    // 270 = 0.
    knob->SetValue(0.5, 0);
    Render();
    const auto arcs = canvas.OfKind(Op::DrawArc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_FLOAT_EQ(arcs[0].startDeg, -135.f);
    EXPECT_FLOAT_EQ(arcs[0].endDeg, 0.f);
    EXPECT_FLOAT_EQ(arcs[0].thickness, 2.f);
    // Half the 60-unit width less half the 2-unit stroke, 30 - 1 = 29, so the outer edge of the
    // arc just touches the bounds.
    EXPECT_FLOAT_EQ(arcs[0].radius, 29.f);
    EXPECT_EQ(arcs[0].color, Plain().Get(fw::ColorRole::Extra1));
    ASSERT_EQ(canvas.OfKind(Op::FillCircle).size(), 1u);
}

TEST_F(VectorControlsTest, SliderGrabsTheHandleOrJumpsToThePointer) {
    // Track from y 9 to 191 (inset by half the 18-unit handle).
    auto* slider = Attach(std::make_unique<fw::SliderControlBase>(fw::Rect(0, 0, 18, 200), 1, "", Plain(), true,
                                                                  fw::Direction::Vertical, 4.0, 18.f, 3.f));
    // Across the slider the 3-unit track is centred in 18 units: 9 - 1.5 = 7.5 to 9 + 1.5 = 10.5.
    EXPECT_EQ(slider->TrackBounds(), fw::Rect(7.5f, 9.f, 10.5f, 191.f));
    // At value 0 the handle spans y 182 to 200, so y 100 misses it. The track is 182 long, hence
    // 91 / 182 = 0.5.
    Down(9, 191 - 91);  // 0.5 of the way up: a jump from 0
    EXPECT_NEAR(slider->GetValue(0), 0.5, 1e-6);
    EXPECT_TRUE(slider->IsDragging());
    // 18.2 / 182 adds 0.1. The gearing argument of 4.0 does not slow this drag down.
    Move(9, 191 - 91 - 18.2f, Left());  // one to one along the track
    EXPECT_NEAR(slider->GetValue(0), 0.6, 1e-5);
    // Released at y 0, far from the last move. The value still has to be 0.6 further down, so a
    // release must not move the handle.
    Up(9, 0);
    EXPECT_FALSE(slider->IsDragging());
    delegate.ClearEdits();
    const fw::Rect handle = slider->HandleBounds(slider->GetValue(0));
    // 3 units off the handle's middle is within its 9-unit half height. Re-centring the handle on
    // the pointer would change the value and send an edit.
    Down(handle.MW(), handle.MH() + 3);  // on the handle: grabbed where it is
    Up(handle.MW(), handle.MH() + 3);
    EXPECT_NEAR(slider->GetValue(0), 0.6, 1e-5);
    EXPECT_EQ(delegate.Count(FakeDelegate::Edit::Kind::Perform), 0);
}

TEST_F(VectorControlsTest, SlidersHandleTakesThePointerUnderALaterControlThatOverlapsIt) {
    auto* slider = Attach(std::make_unique<fw::SliderControlBase>(fw::Rect(0, 0, 18, 200), 1, "", Plain(), true,
                                                                  fw::Direction::Vertical, 4.0, 18.f, 3.f));
    // Attached second, so it lies on top and would normally get presses in the shared strip from y
    // 180 to 200.
    auto* over = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 180, 60, 240), 11));  // over the slider's foot
    // The handle at 0 spans 182..200: pressed and hovered there, the slider.
    Down(9, 195);
    EXPECT_TRUE(slider->IsDragging());
    Up(9, 195);
    Move(9, 185);
    EXPECT_TRUE(slider->GetMouseIsOver());
    EXPECT_EQ(over->CountEvent("down"), 0);
    // The rest of the overlap, and the handle once it moved away, the later control.
    Click(9, 181);
    // Value 1 takes the handle to the top of the track, which frees y 195 for the control above.
    slider->SetValue(1.0, 0);
    Click(9, 195);
    // One press at y 181, just short of the handle, and one at y 195 after the handle left.
    EXPECT_EQ(over->CountEvent("down"), 2);
    EXPECT_EQ(delegate.Count(FakeDelegate::Edit::Kind::Begin, 1), 1);
    // A hidden or disabled slider claims nothing.
    slider->SetValue(0.0, 0);
    // The value is back at 0, so the handle covers y 195 again and only the disabled state can let
    // the press through.
    slider->SetDisabled(true);
    Click(9, 195);
    EXPECT_EQ(over->CountEvent("down"), 3);
}

TEST_F(VectorControlsTest, CaptionFollowsItsBindingAndAppliesTypedTextAsOneGesture) {
    auto* caption = Attach(std::make_unique<fw::CaptionControl>(fw::Rect(0, 0, 80, 14), 14, fw::TextStyle()));
    delegate.SetPlain(18, 40);
    ui.SendAllParameterValues();
    EXPECT_EQ(caption->CaptionText(), "0 %");
    caption->SetParamIdx(18, 0);
    // Sends the value for the newly bound parameter; the caption showed parameter 14 until now.
    ui.SendParameterValue(18, delegate.ParamNormalized(18));
    EXPECT_EQ(caption->CaptionText(), "40 %");
    Click(10, 5);
    ASSERT_TRUE(ui.IsInTextEntry());
    // The entry opens with the bare number, without the unit that the caption shows.
    EXPECT_EQ(ui.TextEntry().Text(), "40");
    delegate.ClearEdits();
    fw::KeyPress key;
    key.key = fw::KeyPress::Key::Character;
    key.text = "55";
    // The typed text replaces the prefilled "40" instead of extending it, or the result would not
    // be 55.
    ui.OnKey(key);
    key.key = fw::KeyPress::Key::Enter;
    ui.OnKey(key);
    EXPECT_EQ(delegate.EditLog(), "B18 P18=0.55 E18");
    EXPECT_EQ(caption->CaptionText(), "55 %");
    // Text that is no number changes nothing.
    Click(10, 5);
    delegate.ClearEdits();
    key.key = fw::KeyPress::Key::Character;
    key.text = "loud";
    ui.OnKey(key);
    key.key = fw::KeyPress::Key::Enter;
    ui.OnKey(key);
    // Not even an empty begin and end pair may be sent for rejected text.
    EXPECT_TRUE(delegate.edits.empty());
}

TEST_F(VectorControlsTest, CaptionOfAnEnumerationPromptsWithAMenu) {
    auto* caption = Attach(std::make_unique<fw::CaptionControl>(fw::Rect(0, 0, 80, 14), 22, fw::TextStyle()));
    EXPECT_EQ(caption->CaptionText(), "12 dB/oct");
    Click(10, 5);
    ASSERT_TRUE(platform.shownMenu.has_value());
    ASSERT_EQ(platform.shownMenu->NItems(), 6);
    EXPECT_TRUE(platform.shownMenu->GetItem(1)->IsChecked());
    delegate.ClearEdits();
    // Indices count from 0, so this picks the fifth of six items: 4 / 5 = 0.8 normalised.
    ui.PopupMenuClosed({4});
    EXPECT_EQ(delegate.EditLog(), "B22 P22=0.8 E22");
    EXPECT_EQ(caption->CaptionText(), "36 dB/oct");
}

TEST_F(VectorControlsTest, ReadOnlyControlsLetClicksThrough) {
    // Attached first and therefore lowest, with the panel and the text covering it completely.
    auto* below = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    Attach(std::make_unique<fw::PanelControl>(fw::Rect(0, 0, 100, 100), fw::Color(255, 1, 2, 3)));
    auto* text = Attach(std::make_unique<fw::TextControl>(fw::Rect(0, 0, 100, 100), "label", fw::TextStyle()));
    Click(50, 50);
    EXPECT_EQ(below->CountEvent("down"), 1);
    // SetStr redraws only on a change.
    Render();
    // Render has left the control clean, so a dirty flag after this line can only come from
    // SetStr.
    text->SetStr("label");
    EXPECT_FALSE(text->IsDirty());
    text->SetStr("other");
    EXPECT_TRUE(text->IsDirty());
}

TEST_F(VectorControlsTest, TrackBaseDrawsBarsFromTheBottomAndHighlightsTheTrackUnderThePointer) {
    fw::VectorStyle style = Plain();
    // A colour of its own lets the loop below pick the bars out from the other filled rectangles.
    style.Set(fw::ColorRole::Foreground, fw::Color(255, 9, 9, 9));
    auto* track = Attach(std::make_unique<fw::TrackControlBase>(fw::Rect(0, 0, 20, 100), "", style, 2));
    track->SetValue(0.25, 0);
    track->SetValue(1.5, 1);  // drawn as full
    // Two tracks share 20 units, so x 15 lies in the second, index 1. No button is held: hovering
    // is enough.
    Move(15, 50);
    Render();
    const auto fills = canvas.OfKind(Op::FillRect);
    std::vector<fw::Rect> bars;
    for (const auto& f : fills) {
        if (f.color == style.Get(fw::ColorRole::Foreground)) bars.push_back(f.rect);
    }
    ASSERT_EQ(bars.size(), 2u);
    // A quarter of the 100-unit height, measured up from the bottom: the top edge is at 100 - 25 =
    // 75.
    EXPECT_EQ(bars[0], fw::Rect(0, 75, 10, 100));
    EXPECT_EQ(bars[1], fw::Rect(10, 0, 20, 100));
    EXPECT_EQ(track->MouseOverTrack(), 1);
}

}  // namespace
}  // namespace morvelt::testing
