/*
 * Builds a sample editor on a Graphics object in one pass. It derives a scale from the window
 * bounds, prepares text and vector styles, puts chosen values into the parameters, then attaches
 * the controls from top to bottom. Controls and parameters are tied by index, and control tags
 * mark those that other code has to find. The values are sent to the controls once everything is
 * attached, and the optional text entry is opened last.
 */
#include "tools/editor-shot/demo_editor.h"

#include <algorithm>
#include <memory>

#include "controls/beef_select_control.h"
#include "controls/control_tags.h"
#include "controls/corner_scale_control.h"
#include "controls/dot_slider_control.h"
#include "controls/palette.h"
#include "controls/pill_toggle_control.h"
#include "controls/reduction_meter_control.h"
#include "controls/ride_meter_control.h"
#include "controls/right_clickable.h"
#include "controls/ring_knob_control.h"
#include "controls/saturation_retarget.h"
#include "controls/scrim_control.h"
#include "framework/graphics/caption_control.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/text_control.h"
#include "tools/editor-shot/demo_delegate.h"

namespace morvelt::demo {

using controls::WhiteAt;
using controls::ControlTag::BeefSelect;

void BuildDemoEditor(fw::Graphics& ui, DemoDelegate& params, const DemoEditorOptions& options) {
    const fw::Rect bounds = ui.GetBounds();
    // The layout is drawn in a frame of 542 x 476 units. The smaller ratio makes it fit both ways:
    // bounds of 1084 x 714 give min(1.5, 2) = 1.5. Spare room stays at the right or bottom, as
    // `at` measures from the top left corner.
    const float s = std::min(bounds.H() / 476.f, bounds.W() / 542.f);
    // Takes left, top, right and bottom edges in design units, not a width and height. With s = 2
    // and bounds at the origin, at(25, 44, 365, 74) becomes 50, 88, 730, 148.
    auto at = [&](float l, float t, float r, float b) {
        return fw::Rect(bounds.L + s * l, bounds.T + s * t, bounds.L + s * r, bounds.T + s * b);
    };
    // Sizes pass through s as well, so text keeps its proportion to the rectangles from `at`. The
    // font names must match those given to LoadFont below.
    auto text = [&](float size, const fw::Color& c, const char* font = "Roboto-Regular") {
        return fw::TextStyle(size * s, c, font);
    };
    const fw::Color accent = controls::Opaque(options.accent);
    const fw::Color white = controls::kWhite;
    const fw::TextStyle titleText = text(23, white, "RobotoCondensed-Bold").WithAlign(fw::HAlign::Near);
    const fw::TextStyle captionText = text(12, WhiteAt(107));
    const fw::TextStyle pillText = text(11.5f, WhiteAt(107));
    const fw::TextStyle valueText = text(14, white);
    const fw::TextStyle smallValueText = text(12.5f, WhiteAt(107));
    const fw::TextStyle statusText = text(12, WhiteAt(56));
    const fw::TextStyle logoText = text(15, WhiteAt(107), "RobotoCondensed-Bold");

    fw::VectorStyle base;
    // Labels and values are switched off in the common style because separate text and caption
    // controls show them beside the knobs and slider. The knob and slider styles are copies, so a
    // change to base has to come before them.
    base.showLabel = base.showValue = base.drawFrame = base.drawShadows = false;
    base.labelText = captionText;
    base.valueText = valueText;
    fw::VectorStyle knobStyle = base;
    knobStyle.hideCursor = false;
    knobStyle.Set(fw::ColorRole::Foreground, fw::Color(255, 30, 30, 30))
        .Set(fw::ColorRole::Pressed, fw::Color(255, 34, 34, 34))
        .Set(fw::ColorRole::Frame, white)
        .Set(fw::ColorRole::Extra1, accent);
    fw::VectorStyle sliderStyle = base;
    sliderStyle.hideCursor = false;
    sliderStyle.Set(fw::ColorRole::Foreground, white)
        .Set(fw::ColorRole::Pressed, fw::Color(255, 210, 210, 210))
        .Set(fw::ColorRole::Frame, white)
        .Set(fw::ColorRole::Shadow, WhiteAt(18))
        .Set(fw::ColorRole::Extra1, accent);

    // Values that show each control in a telling state.
    params.SetPlain(0, -3.5);   // Input
    // The indices are positions in DemoDelegate's table and the values are plain units, not 0 to
    // 1. They reach the controls through SendAllParameterValues at the end.
    params.SetPlain(1, 62);     // Bleed Reduction
    params.SetPlain(4, 120);    // High-Pass
    params.SetPlain(5, 12000);  // Low-Pass
    params.SetPlain(6, 1);      // High-Pass On
    params.SetPlain(7, 0);      // Low-Pass On
    // Parameter 8 drives both the ACTIVE/BYPASSED pill and the scrim, so this one value switches
    // the two together.
    params.SetPlain(8, options.bypassed ? 1 : 0);
    params.SetPlain(14, 35);  // Saturation
    params.SetPlain(18, 80);  // Top Saturation
    params.SetPlain(21, 1);   // BEEF Knob: High

    ui.EnableMouseOver(true);
    // The names given here are the ones that the text styles refer to.
    ui.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    ui.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    ui.AttachPanelBackground(fw::Color(255, 10, 10, 10));
    ui.SetLayoutOnResize(false);
    ui.AttachControl(std::make_unique<controls::CornerScaleControl>(at(529, 463, 541, 475), 542.f, 406.f / 542.f, 2.f,
                                                                    WhiteAt(80), WhiteAt(180)));
    ui.AttachControl(std::make_unique<fw::PanelControl>(at(13, 86, 529, 410), fw::Color(255, 20, 20, 20)));
    ui.AttachControl(std::make_unique<fw::TextControl>(at(25, 44, 365, 74), "QUELMAR", titleText));
    ui.AttachControl(std::make_unique<fw::TextControl>(at(25, 442, 517, 460), "QUELMAR", logoText));
    ui.AttachControl(std::make_unique<fw::PanelControl>(at(25, 304, 517, 305), WhiteAt(41)));

    // Upper row: a slider with its caption, the ride meter.
    ui.AttachControl(std::make_unique<fw::TextControl>(at(107, 106, 189, 122), "DE-BLEED", captionText));
    // Bound to parameter 1 like the slider below, so the caption and the slider show the same
    // value.
    ui.AttachControl(std::make_unique<fw::CaptionControl>(at(107, 122, 189, 140), 1, valueText));
    controls::AddDotSlider(ui, sliderStyle, s, 18.f, 3.f, fw::Color(255, 20, 20, 20), at(139, 126, 157, 322), 1,
                           controls::ControlTag::BleedSlider);
    ui.AttachControl(std::make_unique<fw::TextControl>(at(353, 106, 435, 122), "RIDE", captionText));
    // AttachControl takes ownership and hands back a plain pointer, used here just to finish the
    // setup.
    auto* ride = ui.AttachControl(
        std::make_unique<controls::RideMeterControl>(at(353, 122, 435, 304), 12.f, 20.f * s, 16.f * s, WhiteAt(18),
                                                     accent, fw::Color(255, 240, 240, 240), WhiteAt(107)),
        controls::ControlTag::RideMeter);
    ride->SetText(valueText);
    // The meter is given no parameter index, so its reading is set by hand. A span of 24 centred
    // on 0.5 matches the 12 passed above: 4.8 / 24 + 0.5 = 0.7.
    ride->SetValue(4.8 / 24.0 + 0.5, 0);

    // Lower row: reduction meters, knobs with captions and labels, BEEF.
    for (int i = 0; i < 2; ++i) {
        // Two columns of 82 units side by side: 107 to 189, under the slider, and 189 to 271.
        const float l = 107.f + 82.f * static_cast<float>(i);
        auto* meter = ui.AttachControl(std::make_unique<controls::ReductionMeterControl>(
            at(l, 305, l + 82, 406), 0.f, i == 0 ? -24.f : -18.f, s, smallValueText, smallValueText, "", 16.f * s, 0.f,
            WhiteAt(18), WhiteAt(209), WhiteAt(56)));
        // These meters have no parameter either; one is set half-way and the other to zero, so
        // that both states appear in the picture.
        meter->SetValue(i == 0 ? 0.5 : 0.0, 0);
    }
    ui.AttachControl(
        std::make_unique<controls::RingKnobControl>(at(36, 314, 96, 374), 0, "", knobStyle, false, false, -135.f, 135.f,
                                                    -135.f, fw::Direction::Vertical, 4.0, 2.f),
        controls::ControlTag::InputKnob);
    // The pointer is kept for the last line of the function, which may click this caption.
    auto* inputCaption =
        ui.AttachControl(std::make_unique<fw::CaptionControl>(at(25, 390, 107, 402), 0, smallValueText));
    ui.AttachControl(std::make_unique<fw::TextControl>(at(25, 376, 107, 390), "GAIN", valueText));
    ui.AttachControl(
        std::make_unique<controls::RingKnobControl>(at(446, 314, 506, 374), 14, "", knobStyle, false, false, -135.f,
                                                    135.f, -135.f, fw::Direction::Vertical, 4.0, 2.f),
        controls::ControlTag::SaturationKnob);
    // The tag makes this caption findable through ui, like the saturation knob above it.
    ui.AttachControl(std::make_unique<fw::CaptionControl>(at(435, 390, 517, 402), 14, smallValueText),
                     controls::ControlTag::SaturationCaption);
    const fw::TextStyle letter = text(10, fw::Color(255, 255, 255, 255));
    ui.AttachControl(
        std::make_unique<controls::BeefSelectControl>(at(435, 376, 517, 390), 21, accent, valueText, letter,
                                                      letter.WithColor(fw::Color(255, 0, 0, 0)), 12.f * s, 2.f * s),
        BeefSelect);
    // Receives just ui and the parameters, so the knob, its caption and the BEEF selector have to
    // be attached, and parameter 21 set, before this call.
    controls::RetargetSaturationKnob(&ui, params);

    // Title row and filter row: pills, cutoff captions with the right-click
    // wrapper.
    ui.AttachControl(std::make_unique<controls::PillToggleControl>(at(429, 45, 517, 73), 8, "ACTIVE", "BYPASSED",
                                                                   pillText, s, accent, true));
    // A right click does nothing here. The four filter controls share this empty handler, which
    // satisfies the wrapper's constructor.
    auto slopeMenu = [](const fw::Rect&) {};
    ui.AttachControl(std::make_unique<controls::RightClickable<controls::PillToggleControl>>(
        slopeMenu, at(25, 422, 71, 442), 6, "HP", "HP", pillText, s, accent, false));
    ui.AttachControl(std::make_unique<controls::RightClickable<controls::PillToggleControl>>(
        slopeMenu, at(471, 422, 517, 442), 7, "LP", "LP", pillText, s, accent, false));
    ui.AttachControl(std::make_unique<controls::RightClickable<fw::CaptionControl>>(
        slopeMenu, at(8, 444, 88, 458), 4, smallValueText, fw::Color(0, 0, 0, 0), true));
    ui.AttachControl(std::make_unique<controls::RightClickable<fw::CaptionControl>>(
        slopeMenu, at(454, 444, 534, 458), 5, smallValueText, fw::Color(0, 0, 0, 0), true));
    // The two escapes are the UTF-8 bytes of a middle dot. A hex escape runs on as long as hex
    // digits follow, so the space after \xB7 is needed to end it.
    ui.AttachControl(
        std::make_unique<fw::TextControl>(at(25, 460, 517, 472), "Band-gain model 0.13 \xC2\xB7 stereo", statusText));
    // Starts at y = 76, below the title row, so the bypass pill at 45 to 73 stays uncovered while
    // the scrim shows.
    ui.AttachControl(std::make_unique<controls::ScrimControl>(at(0, 76, 542, 476), 8, fw::Color(179, 10, 10, 10)),
                     controls::ControlTag::Scrim);

    // Must follow the last AttachControl: a control added later would miss the values set above.
    ui.SendAllParameterValues();
    ui.SetAllControlsDirty();
    // Imitates a click in the middle of the input caption. It comes after the values are sent, so
    // the entry opens on a caption that already has its value.
    if (options.textEntry) inputCaption->OnMouseDown(inputCaption->GetRect().MW(), inputCaption->GetRect().MH(), {});
}

}  // namespace morvelt::demo
