// The editor's layout on a Quelmar instance, without a window: where every
// control sits at every scale, what it is bound to, the accent colour, the
// second layout call, the saturation knob following "BEEF Knob" (also when
// a state is recalled off the UI thread) and the editor's size.

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "controls/band_strip_control.h"
#include "controls/beef_select_control.h"
#include "controls/control_tags.h"
#include "controls/dot_slider_control.h"
#include "controls/fitted_text_control.h"
#include "controls/kebab_menu_control.h"
#include "controls/level_meter_control.h"
#include "controls/pill_toggle_control.h"
#include "controls/preset_bar_control.h"
#include "controls/reduction_meter_control.h"
#include "controls/ride_meter_control.h"
#include "controls/right_clickable.h"
#include "controls/ring_knob_control.h"
#include "controls/scrim_control.h"
#include "controls/update_pill_control.h"
#include "controls/voice_floor_handle.h"
#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/caption_control.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/recording_canvas.h"
#include "framework/graphics/svg_control.h"
#include "framework/graphics/text_control.h"
#include "plugin/editor_layout.h"
#include "plugin/morvelt_defeedback.h"
#include "support/quelmar_instance.h"

namespace morvelt {
namespace {

namespace Tag = controls::ControlTag;

// A tagged control as the design has it: its rectangle in design units and
// the parameter of its first value slot (-1: none).
struct Placed {
    // Handed to GetControlWithTag to find the control, so a tag must be unique among these rows.
    int tag;
    fw::Rect design;
    int param;
};

const Placed kPlaced[] = {
    {Tag::ContentPanel, {13, 86, 529, 410}, -1},
    {Tag::Title, {25, 44, 365, 74}, -1},
    {Tag::BypassPill, {429, 45, 517, 73}, 8},
    {Tag::Divider, {25, 304, 517, 305}, -1},
    {Tag::InputMeter, {25, 122, 107, 304}, -1},
    {Tag::OutputMeter, {435, 122, 517, 304}, -1},
    {Tag::VoiceFloor, {25, 122, 107, 304}, 13},
    {Tag::BleedSlider, {139, 126, 157, 322}, 1},
    {Tag::FeedbackSlider, {221, 126, 239, 322}, 2},
    {Tag::AirSlider, {303, 126, 321, 322}, 10},
    {Tag::BleedReductionMeter, {107, 305, 189, 406}, -1},
    {Tag::NotchDepthMeter, {189, 305, 271, 406}, -1},
    {Tag::RideMeter, {353, 122, 435, 304}, -1},
    {Tag::InputKnob, {36, 314, 96, 374}, 0},
    {Tag::AirFreqKnob, {282, 314, 342, 374}, 11},
    {Tag::AirFreqCaption, {271, 390, 353, 402}, 11},
    {Tag::RideKnob, {364, 314, 424, 374}, 12},
    {Tag::SaturationKnob, {446, 314, 506, 374}, 14},
    {Tag::HighPassPill, {25, 422, 71, 442}, 6},
    {Tag::LowPassPill, {471, 422, 517, 442}, 7},
    {Tag::HighPassCaption, {8, 444, 88, 458}, 4},
    {Tag::LowPassCaption, {454, 444, 534, 458}, 5},
    {200, {25, 106, 107, 122}, -1},
    {201, {107, 106, 189, 122}, -1},
    {202, {189, 106, 271, 122}, -1},
    {203, {271, 106, 353, 122}, -1},
    {204, {353, 106, 435, 122}, -1},
    {205, {435, 106, 517, 122}, -1},
    {Tag::BleedCaption, {107, 122, 189, 140}, 1},
    {Tag::FeedbackCaption, {189, 122, 271, 140}, 2},
    {Tag::AirCaption, {271, 122, 353, 140}, 10},
    {Tag::InputCaption, {25, 390, 107, 402}, 0},
    {Tag::RideCaption, {353, 390, 435, 402}, 12},
    {Tag::SaturationCaption, {435, 390, 517, 402}, 14},
    {230, {25, 376, 107, 390}, -1},
    {233, {271, 376, 353, 390}, -1},
    {234, {353, 376, 435, 390}, -1},
    {Tag::BeefSelect, {435, 376, 517, 390}, 21},
    {Tag::Scrim, {0, 76, 542, 476}, 8},
    {Tag::UpdatePill, {281, 45, 421, 73}, -1},
    {Tag::BandStrip, {85, 404, 457, 440}, 4},
    {Tag::StatusLine, {25, 460, 517, 472}, -1},
};

// Plain multiplication without rounding. The layout's rectangles are compared with it for
// equality, so a layout that rounded to whole pixels would fail at a fractional scale.
fw::Rect Times(const fw::Rect& r, float s) { return {r.L * s, r.T * s, r.R * s, r.B * s}; }

class EditorLayoutTest : public ::testing::Test {
protected:
    // The plug-in was given a raw pointer to the graphics context, so it has to let go of it
    // before the context is destroyed.
    void TearDown() override {
        plugin.DetachEditor();
        ui.reset();
    }

    // A graphics context of the given bounds, laid out by the plug-in's own
    // layout hook and attached to the plug-in as its open editor.
    fw::Graphics& Open(int width = 542, int height = 476, float drawScale = 1.f) {
        // Assigning ui below destroys the context of an earlier Open call. Detaching first keeps
        // the plug-in from pointing at it in between.
        plugin.DetachEditor();
        ui = std::make_unique<fw::Graphics>(&plugin, width, height, 60, drawScale);
        // Set before the layout runs, so that the layout already finds the canvas in place.
        ui->SetMeasureCanvas(&canvas);
        plugin.GetLayoutFunc()(*ui);
        // Attached only after the layout, so the plug-in never sees an editor that has no controls
        // yet.
        plugin.AttachEditor(ui.get());
        return *ui;
    }
    // Looks the control up afresh at each call. An unused tag gives null, which the tests check
    // before they use the pointer.
    fw::Control* At(int tag) const { return ui->GetControlWithTag(tag); }
    // Takes the value in the parameter's own units, not normalized: 70 for the top saturation
    // later reads 0.7 on its knob. It sets the parameter object directly and does not go through
    // the plug-in's UI or host entry points.
    void SetPlain(ParameterIndex p, double plain) { plugin.GetParam(ToIndex(p))->Set(plain); }

    testing::QuelmarInstance instance;
    // Bound to the instance declared above it. Members are initialized in declaration order, so
    // the two must not be swapped.
    MorveltDeFeedback& plugin = *instance.plugin;
    // Declared before ui and so destroyed after it, because the context keeps working with this
    // canvas's address.
    fw::RecordingCanvas canvas;
    std::unique_ptr<fw::Graphics> ui;
};

TEST_F(EditorLayoutTest, EveryTaggedControlSitsAtItsDesignRectangleAtTheLayoutScale) {
    // The scale s is the smaller of w / 542 and h / 476. For 542 x 600 these are 1 and about 1.26,
    // so the expected scale is 1.
    struct Bounds {
        int w, h;
        float s;
    };
    // The smaller ratio wins: a taller context does not stretch anything.
    for (const Bounds& b : {Bounds{542, 476, 1.f}, Bounds{1084, 952, 2.f}, Bounds{542, 600, 1.f}}) {
        SCOPED_TRACE(::testing::Message() << b.w << " x " << b.h);
        Open(b.w, b.h);
        for (const Placed& p : kPlaced) {
            SCOPED_TRACE(p.tag);
            fw::Control* c = At(p.tag);
            // A fatal check, since the lines after it dereference the pointer.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->GetRect(), Times(p.design, b.s));
            // The target rectangle is the area that reacts to the mouse. It has to scale together
            // with the drawn one, or clicks would land beside the control.
            EXPECT_EQ(c->GetTargetRect(), Times(p.design, b.s));
            EXPECT_EQ(c->GetParamIdx(0), p.param);
        }
        // The first control fills the whole context and not just the scaled design. At 542 x 600
        // it is 600 high although the scale is 1.
        EXPECT_EQ(ui->GetControl(0)->GetRect(), fw::Rect(0, 0, static_cast<float>(b.w), static_cast<float>(b.h)));
        // The plug-in keeps its own copy of the title's rectangle, which must agree with the Title
        // row of the table.
        EXPECT_EQ(plugin.titleRect, Times(fw::Rect(25, 44, 365, 74), b.s));
        // Text sizes follow the scale.
        EXPECT_FLOAT_EQ(At(Tag::Title)->GetText().size, 23.f * b.s);
        EXPECT_FLOAT_EQ(At(Tag::SaturationCaption)->GetText().size, 12.5f * b.s);
        auto* slider = dynamic_cast<controls::DotSliderControl*>(At(Tag::BleedSlider));
        ASSERT_NE(slider, nullptr);
        // The slider's dot and track are lengths inside the control, so scaling its rectangle
        // alone would not change them.
        EXPECT_FLOAT_EQ(slider->DotDiameter(), 18.f * b.s);
        EXPECT_FLOAT_EQ(slider->TrackWidth(), 3.f * b.s);
    }
}

TEST_F(EditorLayoutTest, ControlsHaveTheirClassesTextsAndStyles) {
    Open();
    // The casts in this test are dynamic, so a control of another class gives null and fails here.
    // Later tests rely on that and use static_cast for the same tags.
    auto* title = dynamic_cast<fw::TextControl*>(At(Tag::Title));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetStr(), "QUELMAR");
    EXPECT_EQ(title->GetText().font, "RobotoCondensed-Bold");
    EXPECT_EQ(title->GetText().align, fw::HAlign::Near);
    const char* sections[] = {"INPUT", "DE-BLEED", "DE-FEEDBACK", "ADD AIR", "RIDE", "OUTPUT"};
    for (int c = 0; c < 6; ++c) {
        // The section captions have consecutive tags from left to right, so the column index is
        // simply added to the first one.
        auto* caption = dynamic_cast<fw::TextControl*>(At(Tag::SectionCaptions + c));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->GetStr(), sections[c]);
        EXPECT_EQ(caption->GetText().color, fw::Color(107, 250, 250, 250));
    }
    // Deduction turns each string literal into a const char*, so the three pairs share one type
    // although the words differ in length. A braced list in a range-for needs that.
    for (const auto& [tag, word] : {std::pair{230, "GAIN"}, std::pair{233, "FREQ"}, std::pair{234, "RANGE"}}) {
        auto* label = dynamic_cast<fw::TextControl*>(At(tag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetStr(), word);
    }
    for (int tag : {Tag::InputKnob, Tag::AirFreqKnob, Tag::RideKnob, Tag::SaturationKnob}) {
        auto* knob = dynamic_cast<controls::RingKnobControl*>(At(tag));
        ASSERT_NE(knob, nullptr) << tag;
        EXPECT_EQ(knob->StartAngle(), -135.f);
        EXPECT_EQ(knob->EndAngle(), 135.f);
        EXPECT_EQ(knob->Gearing(), 4.0);
        EXPECT_EQ(knob->TrackSize(), 2.f);
        EXPECT_EQ(knob->RingColor(), fw::Color(56, 250, 250, 250));
    }
    // The filter pills and cutoff captions carry the right-click handler
    // (and so never open the host's parameter menu).
    for (int tag : {Tag::HighPassPill, Tag::LowPassPill}) {
        // The cast names the complete wrapper type, so a bare pill toggle without the right-click
        // handling gives null and fails.
        EXPECT_NE(dynamic_cast<controls::RightClickable<controls::PillToggleControl>*>(At(tag)), nullptr) << tag;
    }
    for (int tag : {Tag::HighPassCaption, Tag::LowPassCaption}) {
        EXPECT_NE(dynamic_cast<controls::RightClickable<fw::CaptionControl>*>(At(tag)), nullptr) << tag;
    }
    EXPECT_NE(dynamic_cast<controls::ReductionMeterControl*>(At(Tag::BleedReductionMeter)), nullptr);
    auto* ride = dynamic_cast<controls::RideMeterControl*>(At(Tag::RideMeter));
    ASSERT_NE(ride, nullptr);
    // No audio has been processed, so this is the meter's resting value. It rests at 0.5 and not
    // at 0.
    EXPECT_EQ(ride->GetValue(), 0.5);
    EXPECT_NE(dynamic_cast<controls::BeefSelectControl*>(At(Tag::BeefSelect)), nullptr);
    EXPECT_NE(dynamic_cast<controls::ScrimControl*>(At(Tag::Scrim)), nullptr);
    // The scrim's rectangle lies over nearly all the controls. If it took the mouse, it would
    // catch the clicks meant for those below it.
    EXPECT_TRUE(At(Tag::Scrim)->GetIgnoreMouse());
    // The scrim covers everything, so it comes last.
    EXPECT_EQ(ui->GetControl(ui->NControls() - 1), At(Tag::Scrim));
    // Tags that no control bears.
    for (int tag : {210, 214, 215, 231, 232, 235}) EXPECT_EQ(At(tag), nullptr) << tag;
}

TEST_F(EditorLayoutTest, TheLevelMetersAndTheVoiceFloorSitOnTheirTroughs) {
    SetPlain(ParameterIndex::VocalTarget, -14);
    Open(1084, 952);
    auto* input = dynamic_cast<controls::LevelMeterControl*>(At(Tag::InputMeter));
    auto* output = dynamic_cast<controls::LevelMeterControl*>(At(Tag::OutputMeter));
    auto* floor = dynamic_cast<controls::VoiceFloorHandle*>(At(Tag::VoiceFloor));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(floor, nullptr);
    // The tracks over the troughs {58, 144, 74, 304} and {468, 144, 484, 304}.
    EXPECT_EQ(input->TrackRect(0), fw::Rect(116, 288, 148, 608));
    EXPECT_EQ(output->TrackRect(0), fw::Rect(936, 288, 968, 608));
    EXPECT_EQ(floor->TrackRect(), input->TrackRect(0));
    EXPECT_EQ(input->ReadoutBounds(), fw::Rect(50, 244, 214, 288));
    // The input meter follows "Vocal Target"; the output meter has no target.
    canvas.Clear();
    input->Draw(canvas);
    EXPECT_EQ(input->Target(), -14.f);
    EXPECT_TRUE(input->IsOnTarget(132, 400));
    EXPECT_FALSE(output->IsOnTarget(952, 400));
    // The handle is attached after the meter, so it is offered the clicks
    // first and keeps only those right of the track.
    int meterAt = -1, floorAt = -1;
    for (int i = 0; i < ui->NControls(); ++i) {
        if (ui->GetControl(i) == input) meterAt = i;
        if (ui->GetControl(i) == floor) floorAt = i;
    }
    EXPECT_LT(meterAt, floorAt);
    EXPECT_FALSE(floor->IsHit(147, 400));
    EXPECT_TRUE(floor->IsHit(148, 400));
    // The meters take what the plug-in sends by tag.
    const float level = -30.f;
    ui->SendControlMessage(Tag::InputMeter, controls::EditorMessage::InputLevel, sizeof level, &level);
    EXPECT_EQ(input->InputLevel(), -30.f);
}

TEST_F(EditorLayoutTest, ASlidersDotTakesTheClickOverWhatOverlapsTheSlidersEnds) {
    fw::Graphics& g = Open();
    auto slider = [&](int tag) { return static_cast<controls::DotSliderControl*>(At(tag)); };
    auto press = [&](float x, float y) {
        g.OnMouseDown(x, y, fw::MouseMod{true, false, false, false, false}, 0);
        g.OnMouseUp(x, y, fw::MouseMod{});
    };
    auto dragsOn = [&](float x, float y, int tag) {
        g.OnMouseDown(x, y, fw::MouseMod{true, false, false, false, false}, 0);
        const bool dragging = slider(tag)->IsDragging();
        g.OnMouseUp(x, y, fw::MouseMod{});
        return dragging;
    };
    // At their defaults (0) the dots span 304..322: under the reduction
    // meters (which ignore the mouse) and, for "Air", the "Air Freq" knob.
    ASSERT_EQ(slider(Tag::AirSlider)->GetValue(0), 0.0);
    EXPECT_TRUE(dragsOn(148, 318, Tag::BleedSlider));
    EXPECT_TRUE(dragsOn(230, 318, Tag::FeedbackSlider));
    EXPECT_TRUE(dragsOn(312, 318, Tag::AirSlider));
    EXPECT_TRUE(dragsOn(312, 321.5f, Tag::AirSlider));  // the dot's lowest edge
    // Beside the dot, the knob keeps its rectangle.
    EXPECT_FALSE(dragsOn(295, 318, Tag::AirSlider));
    EXPECT_FALSE(dragsOn(312, 330, Tag::AirSlider));
    // At full the dot spans 126..144, under the value caption: the dot takes
    // the press, the caption the rest of its rectangle.
    SetPlain(ParameterIndex::BleedReduction, 100);
    g.SendAllParameterValues();
    EXPECT_TRUE(dragsOn(148, 130, Tag::BleedSlider));
    EXPECT_FALSE(g.IsInTextEntry());
    press(120, 130);
    EXPECT_TRUE(g.IsInTextEntry());
}

TEST_F(EditorLayoutTest, TheTitleShowsTheLastTitleTextElseTheProductName) {
    // Set before Open, because the layout reads the text when it creates the title.
    plugin.titleText = "#3: Lead";
    Open();
    EXPECT_EQ(static_cast<fw::TextControl*>(At(Tag::Title))->GetStr(), "#3: Lead");
}

TEST_F(EditorLayoutTest, TheAccentColourReachesEveryAccentedControl) {
    // Stored before Open so that the layout builds its controls with this colour.
    plugin.accentColourIndex.store(3);  // "Blue"
    // The alpha component comes first, followed by red, green and blue.
    const fw::Color blue(255, 0, 184, 255);
    // The high-pass pill and the selector show the accent only when switched on, so both
    // parameters are set to 1 before drawing.
    SetPlain(ParameterIndex::HighPassOn, 1);
    SetPlain(ParameterIndex::BeefKnob, 1);
    Open();
    // Passes the parameter values on to the controls, so that they draw the states set above.
    ui->SendAllParameterValues();
    EXPECT_EQ(static_cast<controls::RingKnobControl*>(At(Tag::InputKnob))->Style().Get(fw::ColorRole::Extra1), blue);
    EXPECT_EQ(static_cast<controls::DotSliderControl*>(At(Tag::AirSlider))->Style().Get(fw::ColorRole::Extra1), blue);
    // Draws one control onto an emptied canvas and looks for the accent among operations of one
    // shape only. Without the Clear, a blue shape left by the previous control could make the
    // check pass.
    auto drawsIn = [&](int tag, fw::DrawOp::Kind kind) {
        canvas.Clear();
        At(tag)->Draw(canvas);
        for (const fw::DrawOp& op : canvas.OfKind(kind)) {
            if (op.color == blue) return true;
        }
        return false;
    };
    EXPECT_TRUE(drawsIn(Tag::HighPassPill, fw::DrawOp::Kind::FillEllipse));  // the lit dot
    EXPECT_TRUE(drawsIn(Tag::BypassPill, fw::DrawOp::Kind::FillEllipse));    // inverted: lit while active
    EXPECT_TRUE(drawsIn(Tag::BeefSelect, fw::DrawOp::Kind::FillRoundRect));  // the selected box
}

TEST_F(EditorLayoutTest, ASecondLayoutOnlyPlacesTheControlsAnew) {
    fw::Graphics& g = Open();
    const int count = g.NControls();
    const fw::Control* slider = At(Tag::BleedSlider);
    const fw::Rect gripRect = g.GetControl(1)->GetRect();  // the corner grip, untagged
    plugin.GetLayoutFunc()(g);
    EXPECT_EQ(g.NControls(), count);
    EXPECT_EQ(At(Tag::BleedSlider), slider);

    // At twice the design size the tagged controls move and their texts grow;
    // untagged ones stay where they were.
    g.Resize(1084, 952, 0.5f, false);
    plugin.GetLayoutFunc()(g);
    EXPECT_EQ(g.NControls(), count);
    EXPECT_EQ(At(Tag::BleedSlider)->GetRect(), fw::Rect(278, 252, 314, 644));
    EXPECT_EQ(g.GetControl(0)->GetRect(), fw::Rect(0, 0, 1084, 952));
    EXPECT_FLOAT_EQ(At(Tag::Title)->GetText().size, 46.f);
    EXPECT_FLOAT_EQ(At(Tag::SectionCaptions + 2)->GetText().size, 24.f);
    EXPECT_FLOAT_EQ(At(Tag::BleedCaption)->GetText().size, 28.f);
    EXPECT_EQ(g.GetControl(1)->GetRect(), gripRect);
    EXPECT_EQ(plugin.titleRect, fw::Rect(50, 88, 730, 148));
    for (const Placed& p : kPlaced) EXPECT_EQ(At(p.tag)->GetRect(), Times(p.design, 2.f)) << p.tag;
    const fw::Rect logo = At(Tag::Logo)->GetRect();
    EXPECT_NEAR(logo.L, 2.f * 236.37f, 0.02f);
    EXPECT_NEAR(logo.R, 2.f * 305.63f, 0.02f);
    EXPECT_EQ(logo.T, 884.f);
    EXPECT_EQ(logo.B, 920.f);
    EXPECT_FLOAT_EQ(At(Tag::UpdatePill)->GetText().size, 23.f);
    EXPECT_FLOAT_EQ(At(Tag::BandStrip)->GetText().size, 25.f);
    EXPECT_FLOAT_EQ(At(Tag::StatusLine)->GetText().size, 24.f);
    EXPECT_FLOAT_EQ(At(Tag::HighPassCaption)->GetText().size, 25.f);
    // The strip's drawing follows its new height: the badge band is 21 x 2.
    auto* strip = static_cast<controls::BandStripControl*>(At(Tag::BandStrip));
    EXPECT_FLOAT_EQ(strip->RowTop(), 808.f + 42.f);
}

TEST_F(EditorLayoutTest, ThePresetBarSettingsNoticeFilterRowLogoAndStatusLine) {
    Open(1084, 952);
    auto indexOf = [&](const fw::Control* c) {
        for (int i = 0; i < ui->NControls(); ++i) {
            if (ui->GetControl(i) == c) return i;
        }
        return -1;
    };
    controls::KebabMenuControl* owner = nullptr;
    controls::PresetBarControl* bar = nullptr;
    for (int i = 0; i < ui->NControls(); ++i) {
        if (auto* k = dynamic_cast<controls::KebabMenuControl*>(ui->GetControl(i))) owner = k;
        if (auto* b = dynamic_cast<controls::PresetBarControl*>(ui->GetControl(i))) bar = b;
    }
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(bar, nullptr);
    auto* pill = dynamic_cast<controls::UpdatePillControl*>(At(Tag::UpdatePill));
    auto* strip = dynamic_cast<controls::BandStripControl*>(At(Tag::BandStrip));
    auto* status = dynamic_cast<controls::FittedTextControl*>(At(Tag::StatusLine));
    auto* logo = dynamic_cast<fw::SvgControl*>(At(Tag::Logo));
    ASSERT_NE(pill, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(status, nullptr);
    ASSERT_NE(logo, nullptr);
    EXPECT_NE(dynamic_cast<controls::FittedTextControl*>(At(Tag::Title)), nullptr);

    // Untagged: the settings-menu owner (hidden, no rectangle) and the bar
    // across the top.
    EXPECT_EQ(owner->GetTag(), fw::kNoTag);
    EXPECT_TRUE(owner->IsHidden());
    EXPECT_EQ(owner->VersionText(), "0.13.0");
    EXPECT_EQ(bar->GetTag(), fw::kNoTag);
    EXPECT_EQ(bar->GetRect(), fw::Rect(0, 0, 1084, 64));
    EXPECT_EQ(pill->GetUpdateCheck(), plugin.updateCheck.get());
    EXPECT_EQ(pill->GetText().font, "Roboto-Regular");
    // The update section is bound to the pill's check.
    ASSERT_TRUE(owner->addUpdateSection);
    ASSERT_TRUE(owner->updateSectionChosen);
    ASSERT_TRUE(owner->inputMode);
    ASSERT_TRUE(owner->setInputMode);

    // Drawing order: the owner, the notice and the bar after the bypass
    // pill; the strip after the filter row's pills and captions, which
    // reach its menu; the status line before the scrim.
    EXPECT_LT(indexOf(At(Tag::BypassPill)), indexOf(owner));
    EXPECT_EQ(indexOf(owner) + 1, indexOf(pill));
    EXPECT_EQ(indexOf(pill) + 1, indexOf(bar));
    for (int tag : {Tag::HighPassPill, Tag::LowPassPill, Tag::HighPassCaption, Tag::LowPassCaption}) {
        EXPECT_LT(indexOf(At(tag)), indexOf(strip)) << tag;
        EXPECT_LT(indexOf(bar), indexOf(At(tag))) << tag;
    }
    EXPECT_LT(indexOf(At(Tag::Title)), indexOf(logo));
    EXPECT_LT(indexOf(logo), indexOf(At(Tag::Divider)));
    EXPECT_EQ(indexOf(status) + 1, indexOf(At(Tag::Scrim)));

    // The word mark: 18 units high, as wide as its 246.25 x 64 artwork,
    // centred on x 271.
    EXPECT_FLOAT_EQ(logo->GetSvg().W(), 246.25f);
    EXPECT_FLOAT_EQ(logo->GetSvg().H(), 64.f);
    EXPECT_NEAR(logo->GetRect().L, 2.f * 236.37f, 0.02f);
    EXPECT_NEAR(logo->GetRect().R, 2.f * 305.63f, 0.02f);
    EXPECT_EQ(logo->GetRect().T, 884.f);
    EXPECT_EQ(logo->GetRect().B, 920.f);

    // The status line starts with the model status alone.
    EXPECT_EQ(status->GetStr(), plugin.modelStatus);
    EXPECT_EQ(status->GetText().color, fw::Color(56, 250, 250, 250));
    EXPECT_FLOAT_EQ(status->GetText().size, 24.f);
    // The strip's badge band is passed in design units and scaled once.
    EXPECT_FLOAT_EQ(strip->DrawingScale(), 2.f);
    EXPECT_FLOAT_EQ(strip->RowTop(), 808.f + 42.f);
    EXPECT_EQ(strip->GetParamIdx(1), 5);
    EXPECT_FLOAT_EQ(strip->GetText().size, 25.f);
}

// The saturation knob and its caption, as (bound parameter, shown value).
struct SaturationBinding {
    int knob, caption;
    double knobValue;
};

TEST_F(EditorLayoutTest, TheStatusLineAndTheTitleFitTheirRectanglesInTheEditorsFont) {
    // Measured with the embedded fonts, as the window draws.
    ui = std::make_unique<fw::Graphics>(&plugin, 542, 476, 60, 1.f);
    plugin.GetLayoutFunc()(*ui);
    plugin.AttachEditor(ui.get());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 542, 476);
    cairo_t* cr = cairo_create(surface);
    {
        fw::CairoCanvas cairo(cr, ui->Fonts(), 1.f);
        auto* status = static_cast<controls::FittedTextControl*>(At(Tag::StatusLine));
        auto* title = static_cast<controls::FittedTextControl*>(At(Tag::Title));
        const std::string missing =
            plugin.modelStatus + " \xC2\xB7 MODEL MISSING (band_gain_bin.bin, stream could not be read): passing through";
        struct Case {
            fw::TextControl* control;
            std::string text;
        };
        for (const Case& c : {Case{status, missing}, Case{status, plugin.modelStatus + " \xC2\xB7 left channel only"},
                              Case{title, "#128: Lead vocal (wireless), second verse and the long outro"}}) {
            SCOPED_TRACE(c.text);
            auto* fitted = static_cast<controls::FittedTextControl*>(c.control);
            fitted->SetStr(c.text);
            fitted->Draw(cairo);
            fw::Rect bounds;
            const float whole = cairo.MeasureText(fitted->GetText(), c.text, bounds);
            const float shown = cairo.MeasureText(fitted->GetText(), fitted->ShownText(), bounds);
            ASSERT_GT(whole, fitted->GetRect().W());
            EXPECT_LE(shown, fitted->GetRect().W());
            EXPECT_GT(shown, fitted->GetRect().W() - 20.f);  // cut at the end, not earlier
            EXPECT_EQ(fitted->GetStr(), c.text);
            const std::string& s = fitted->ShownText();
            ASSERT_GT(s.size(), 3u);
            EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
            EXPECT_EQ(c.text.compare(0, s.size() - 3, s, 0, s.size() - 3), 0);
        }
        // The model status alone, as the line starts, fits whole.
        status->SetStr(plugin.modelStatus);
        status->Draw(cairo);
        EXPECT_EQ(status->ShownText(), plugin.modelStatus);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(EditorLayoutTest, TheSaturationKnobFollowsBeefKnobFromTheFirstFrameAndOnEveryChange) {
    // The two saturation values differ on purpose, so the knob's value shows which parameter it
    // reads: 0.2 for index 14 and 0.7 for index 18.
    SetPlain(ParameterIndex::Saturation, 20);
    SetPlain(ParameterIndex::TopSaturation, 70);
    SetPlain(ParameterIndex::BeefKnob, 1);
    Open();
    // Reads both controls at each call, so every expectation sees the current binding and not one
    // captured earlier.
    auto binding = [&] {
        return SaturationBinding{At(Tag::SaturationKnob)->GetParamIdx(0), At(Tag::SaturationCaption)->GetParamIdx(0),
                                 At(Tag::SaturationKnob)->GetValue(0)};
    };
    // Holds without any edit after opening: BeefKnob was already 1, so index 18 is bound from the
    // start.
    EXPECT_EQ(binding().knob, 18);
    EXPECT_EQ(binding().caption, 18);
    EXPECT_DOUBLE_EQ(binding().knobValue, 0.7);

    // From the editor (the "BEEF" selector's edit) and from the host.
    plugin.SetParameterFromUi(ToIndex(ParameterIndex::BeefKnob), 0.0);
    EXPECT_EQ(binding().knob, 14);
    EXPECT_EQ(binding().caption, 14);
    // The value has to change along with the index. A knob that was only bound anew would still
    // show 0.7 from the other parameter.
    EXPECT_DOUBLE_EQ(binding().knobValue, 0.2);
    plugin.SetParameterFromHost(ToIndex(ParameterIndex::BeefKnob), 1.0);
    EXPECT_EQ(binding().knob, 18);
    // Any other parameter leaves the binding alone.
    plugin.SetParameterFromUi(ToIndex(ParameterIndex::Saturation), 0.5);
    // Editing parameter 14 does not pull the knob back to it while BeefKnob is 1.
    EXPECT_EQ(binding().knob, 18);
}

TEST_F(EditorLayoutTest, ARecallOffTheUiThreadReachesTheEditorFromTheNextIdleTick) {
    SetPlain(ParameterIndex::BeefKnob, 1);
    Open();
    ASSERT_EQ(At(Tag::SaturationKnob)->GetParamIdx(0), 18);
    // Starts from the current value of all 24 parameters, so that the recall changes just the two
    // set below.
    std::vector<double> values(24);
    for (int i = 0; i < 24; ++i) values[static_cast<std::size_t>(i)] = plugin.GetParam(i)->Value();
    values[ToIndex(ParameterIndex::BeefKnob)] = 0;
    values[ToIndex(ParameterIndex::Air)] = 40;
    // The host's loader thread: nothing of the editor may be touched there.
    std::thread loader([&] { plugin.ApplyParamValues(values.data(), 24); });
    // Once joined, the recall is complete and its writes are visible here. What the controls show
    // next is therefore the deferral and not a thread that is still running.
    loader.join();
    // The parameters already hold the recalled values, but the controls still show the old ones:
    // index 18 and no air.
    EXPECT_EQ(At(Tag::SaturationKnob)->GetParamIdx(0), 18);
    EXPECT_EQ(At(Tag::AirSlider)->GetValue(0), 0.0);
    // The framework's idle timer: first the deferred values, then the tick.
    plugin.RunDeferredEditorWork();
    // Both calls are needed in this order before the editor is checked. Afterwards BeefKnob at 0
    // gives index 14, and an air of 40 reads as 0.4.
    plugin.IdleTick();
    EXPECT_EQ(At(Tag::SaturationKnob)->GetParamIdx(0), 14);
    EXPECT_EQ(At(Tag::SaturationCaption)->GetParamIdx(0), 14);
    EXPECT_DOUBLE_EQ(At(Tag::AirSlider)->GetValue(0), 0.4);
    EXPECT_DOUBLE_EQ(At(Tag::AirCaption)->GetValue(0), 0.4);
}

TEST_F(EditorLayoutTest, TheEditorOpensAtTheScaleOfTheStoredSize) {
    struct Case {
        int w, h;
        float screen;
        float drawScale;
    };
    const Case cases[] = {
        {542, 476, 1.f, 1.f}, {1084, 952, 1.f, 2.f}, {813, 714, 1.f, 1.5f},
        {1084, 952, 2.f, 1.f}, {0, 0, 1.f, 1.f},  // no size known yet
        {542, 476, 0.f, 1.f},                      // a screen scale of 0 would give an infinite scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at screen scale " << c.screen);
        plugin.SetEditorSize(c.w, c.h);
        plugin.screenScale.store(c.screen);
        const std::unique_ptr<fw::Graphics> g = plugin.GetMakeGraphicsFunc()();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Width(), 542);
        EXPECT_EQ(g->Height(), 476);
        EXPECT_FLOAT_EQ(g->DrawScale(), c.drawScale);
        EXPECT_EQ(g->FramesPerSecond(), 60);
    }
}

TEST_F(EditorLayoutTest, TheLayoutStoresTheEditorSizeInPhysicalPixels) {
    // Cleared first, so the sizes expected below can only come from the layout.
    plugin.SetEditorSize(0, 0);
    // Built here and not through Open, because the screen scale has to be set before the layout
    // runs. It is never attached, so the layout stores the size without an open editor.
    ui = std::make_unique<fw::Graphics>(&plugin, 542, 476, 60, 1.5f);
    ui->SetScreenScale(2.f);
    plugin.GetLayoutFunc()(*ui);
    EXPECT_EQ(plugin.EditorWidth(), 1626);  // 2 x trunc(542 x 1.5)
    // 476 x 1.5 is 714, doubled by the screen scale.
    EXPECT_EQ(plugin.EditorHeight(), 1428);
}

}  // namespace
}  // namespace morvelt
