/*
 * Builds the test editor on a given graphics object and wires its menus to a `DemoSession` instead
 * of a plug-in. Parameter values are set first, then the controls are attached, and at the end the
 * values are sent out to them. The preset bar, the settings menu and the update pill work through
 * callbacks that hold references to the session and pointers to one another's controls, which
 * fixes the order in which they are made. The session must therefore outlive the editor. Opening
 * the settings menu later goes through the preset bar's button, along the same path as a click.
 */
#include "tools/editor-shot/demo_editor.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "controls/band_strip_control.h"
#include "controls/beef_select_control.h"
#include "controls/control_tags.h"
#include "controls/corner_scale_control.h"
#include "controls/dot_slider_control.h"
#include "controls/kebab_menu_control.h"
#include "controls/palette.h"
#include "controls/pill_toggle_control.h"
#include "controls/preset_bar_control.h"
#include "controls/reduction_meter_control.h"
#include "controls/ride_meter_control.h"
#include "controls/right_clickable.h"
#include "controls/ring_knob_control.h"
#include "controls/saturation_retarget.h"
#include "controls/scrim_control.h"
#include "controls/update_pill_control.h"
#include "framework/graphics/caption_control.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/text_control.h"
#include "services/updates/update_check.h"
#include "tools/editor-shot/demo_delegate.h"

namespace morvelt::demo {

using controls::WhiteAt;
using controls::ControlTag::BeefSelect;

// The notice is published at once because `updateChecks` starts out true; the two have to agree
// from the beginning.
DemoSession::DemoSession() : updateCheck(std::make_unique<updates::UpdateCheck>(updates::UpdateCheckConfig{})) {
    PublishUpdate(true);
}

// Defined here and not in the header, where `UpdateCheck` is only declared: the `unique_ptr`
// member needs the complete type to delete it.
DemoSession::~DemoSession() = default;

// Changes the shared result under the update check's own mutex. The counter goes up for a
// withdrawal as well as for a publication, so a reader that compares counters can notice either.
void DemoSession::PublishUpdate(bool on) {
    std::lock_guard<std::mutex> lock(updateCheck->mutex);
    if (on)
        updateCheck->info = updates::UpdateInfo{"0.14.0", std::string("https://") + updates::MakerWebHost + "/quelmar"};
    else
        updateCheck->info.reset();
    ++updateCheck->changeCounter;
}

namespace {

// The callbacks keep a reference to the session, so it has to live as long as the bar that holds
// them. Queries return the session's present state; actions write a log entry first and then
// change that state.
controls::PresetBarCallbacks SessionPresets(DemoSession& d) {
    controls::PresetBarCallbacks c;
    // Shared by the user and factory callbacks, which differ in the flag alone. Each takes a copy
    // of this lambda, and the copy still refers to the same session. The name isn't checked
    // against the lists: whatever is passed becomes the current preset.
    auto load = [&d](const std::string& name, bool factory) {
        d.log.push_back((factory ? "factory " : "load ") + name);
        d.currentPreset = name;
        d.currentIsFactory = factory;
        d.modified = false;
    };
    c.userPresetNames = [&d] { return d.userPresets; };
    c.currentPresetName = [&d] { return d.currentPreset; };
    c.loadUserPreset = [load](const std::string& name) { load(name, false); };
    c.saveUserPreset = [&d](const std::string& name) {
        d.log.push_back("save " + name);
        // Saving under a name already in the list adds no second entry. Sorting keeps the list in
        // order after an insertion: "Demo" ends up between "Ballad" and "Podcast voice".
        if (std::find(d.userPresets.begin(), d.userPresets.end(), name) == d.userPresets.end())
            d.userPresets.push_back(name);
        std::sort(d.userPresets.begin(), d.userPresets.end());
        d.currentPreset = name;
        d.currentIsFactory = false;
        d.modified = false;
    };
    c.deleteUserPreset = [&d](const std::string& name) {
        d.log.push_back("delete " + name);
        d.userPresets.erase(std::remove(d.userPresets.begin(), d.userPresets.end(), name), d.userPresets.end());
        // The current name is cleared only if it belongs to the deleted user preset. A factory
        // preset of the same name stays current, since the flag tells the two apart.
        if (d.currentPreset == name && !d.currentIsFactory) d.currentPreset.clear();
    };
    c.isModified = [&d] { return d.modified; };
    c.factoryPresetNames = [&d] { return d.factoryPresets; };
    c.loadFactoryPreset = [load](const std::string& name) { load(name, true); };
    c.isFactoryPreset = [&d] { return d.currentIsFactory; };
    return c;
}

// Made on first use and kept until the program ends, so callbacks that refer to it stay valid.
// Editors built without a session of their own share this one, including its log and any changed
// settings.
DemoSession& OwnSession() {
    static DemoSession session;
    return session;
}

}  // namespace

void BuildDemoEditor(fw::Graphics& ui, DemoDelegate& params, const DemoEditorOptions& options) {
    const fw::Rect bounds = ui.GetBounds();
    // The smaller ratio makes the 542 x 476 design frame fit both ways. Bounds of 1084 x 714 give
    // min(1.5, 2) = 1.5; the frame then takes up 813 x 714 and the rest stays free on the right,
    // as the frame starts at the top left.
    const float s = std::min(bounds.H() / 476.f, bounds.W() / 542.f);
    // Takes left, top, right and bottom in design units, not a width and height. At s = 1.5 with
    // the bounds at the origin, `at(13, 86, 529, 410)` becomes 19.5, 129, 793.5, 615.
    auto at = [&](float l, float t, float r, float b) {
        return fw::Rect(bounds.L + s * l, bounds.T + s * t, bounds.L + s * r, bounds.T + s * b);
    };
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
    base.showLabel = base.showValue = base.drawFrame = base.drawShadows = false;
    base.labelText = captionText;
    base.valueText = valueText;
    fw::VectorStyle knobStyle = base;
    // The knob and slider styles start as copies of `base`, so a change to `base` below this point
    // would no longer reach them.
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
    // These must be set before `RetargetSaturationKnob` and `SendAllParameterValues` further down,
    // which pass the state on to the controls.
    params.SetPlain(1, 62);     // Bleed Reduction
    params.SetPlain(4, 120);    // High-Pass
    params.SetPlain(5, 12000);  // Low-Pass
    params.SetPlain(6, 1);      // High-Pass On
    params.SetPlain(7, 0);      // Low-Pass On
    params.SetPlain(8, options.bypassed ? 1 : 0);
    params.SetPlain(14, 35);  // Saturation
    params.SetPlain(18, 80);  // Top Saturation
    params.SetPlain(21, 1);   // BEEF Knob: High

    ui.EnableMouseOver(true);
    // The names registered here must match the font names in the text styles above, which refer to
    // a font by its name alone.
    ui.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    ui.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    ui.AttachPanelBackground(fw::Color(255, 10, 10, 10));
    ui.SetLayoutOnResize(false);
    // The lower limit 406 / 542 is about 0.75, the upper one 2.
    ui.AttachControl(std::make_unique<controls::CornerScaleControl>(at(529, 463, 541, 475), 542.f, 406.f / 542.f, 2.f,
                                                                    WhiteAt(80), WhiteAt(180)));
    ui.AttachControl(std::make_unique<fw::PanelControl>(at(13, 86, 529, 410), fw::Color(255, 20, 20, 20)));
    // The pointer is kept because the update pill's callback narrows the title to make room for
    // the notice.
    auto* title = ui.AttachControl(std::make_unique<fw::TextControl>(at(25, 44, 365, 74), "QUELMAR", titleText),
                                   controls::ControlTag::Title);
    ui.AttachControl(std::make_unique<fw::TextControl>(at(25, 442, 517, 460), "QUELMAR", logoText));
    ui.AttachControl(std::make_unique<fw::PanelControl>(at(25, 304, 517, 305), WhiteAt(41)));

    // Upper row: a slider with its caption, the ride meter.
    ui.AttachControl(std::make_unique<fw::TextControl>(at(107, 106, 189, 122), "DE-BLEED", captionText));
    ui.AttachControl(std::make_unique<fw::CaptionControl>(at(107, 122, 189, 140), 1, valueText));
    // Bound to parameter 1 like the caption above it, so handle and number show the same value.
    controls::AddDotSlider(ui, sliderStyle, s, 18.f, 3.f, fw::Color(255, 20, 20, 20), at(139, 126, 157, 322), 1,
                           controls::ControlTag::BleedSlider);
    ui.AttachControl(std::make_unique<fw::TextControl>(at(353, 106, 435, 122), "RIDE", captionText));
    auto* ride = ui.AttachControl(
        std::make_unique<controls::RideMeterControl>(at(353, 122, 435, 304), 12.f, 20.f * s, 16.f * s, WhiteAt(18),
                                                     accent, fw::Color(255, 240, 240, 240), WhiteAt(107)),
        controls::ControlTag::RideMeter);
    ride->SetText(valueText);
    // The meter's scale is 24 wide with zero in the middle, at 0.5. A ride of 4.8 therefore stands
    // at 4.8 / 24 + 0.5 = 0.7, and a negative one would fall below 0.5.
    ride->SetValue(4.8 / 24.0 + 0.5, 0);

    // Lower row: reduction meters, knobs with captions and labels, BEEF.
    for (int i = 0; i < 2; ++i) {
        // Columns 82 units wide, side by side: 107 to 189, then 189 to 271.
        const float l = 107.f + 82.f * static_cast<float>(i);
        auto* meter = ui.AttachControl(std::make_unique<controls::ReductionMeterControl>(
            at(l, 305, l + 82, 406), 0.f, i == 0 ? -24.f : -18.f, s, smallValueText, smallValueText, "", 16.f * s, 0.f,
            WhiteAt(18), WhiteAt(209), WhiteAt(56)));
        // The first meter is shown halfway along its scale to -24, the second at rest, so that one
        // picture has both states.
        meter->SetValue(i == 0 ? 0.5 : 0.0, 0);
    }
    ui.AttachControl(
        std::make_unique<controls::RingKnobControl>(at(36, 314, 96, 374), 0, "", knobStyle, false, false, -135.f, 135.f,
                                                    -135.f, fw::Direction::Vertical, 4.0, 2.f),
        controls::ControlTag::InputKnob);
    // Kept for the end of the function, where a press on this caption opens the text entry.
    auto* inputCaption =
        ui.AttachControl(std::make_unique<fw::CaptionControl>(at(25, 390, 107, 402), 0, smallValueText));
    ui.AttachControl(std::make_unique<fw::TextControl>(at(25, 376, 107, 390), "GAIN", valueText));
    // Knob and caption both start on parameter 14; the retargeting below then settles which
    // saturation parameter they show, according to the selector on parameter 21.
    ui.AttachControl(
        std::make_unique<controls::RingKnobControl>(at(446, 314, 506, 374), 14, "", knobStyle, false, false, -135.f,
                                                    135.f, -135.f, fw::Direction::Vertical, 4.0, 2.f),
        controls::ControlTag::SaturationKnob);
    ui.AttachControl(std::make_unique<fw::CaptionControl>(at(435, 390, 517, 402), 14, smallValueText),
                     controls::ControlTag::SaturationCaption);
    const fw::TextStyle letter = text(10, fw::Color(255, 255, 255, 255));
    ui.AttachControl(
        std::make_unique<controls::BeefSelectControl>(at(435, 376, 517, 390), 21, accent, valueText, letter,
                                                      letter.WithColor(fw::Color(255, 0, 0, 0)), 12.f * s, 2.f * s),
        BeefSelect);
    // Has to follow the attaching of the tagged knob and caption: it's handed only the graphics
    // object and the parameters, so the controls must already be there.
    controls::RetargetSaturationKnob(&ui, params);

    // Title row and filter row: pills, cutoff captions with the right-click
    // wrapper.
    ui.AttachControl(std::make_unique<controls::PillToggleControl>(at(429, 45, 517, 73), 8, "ACTIVE", "BYPASSED",
                                                                   pillText, s, accent, true));
    // Created ahead of the pills and captions, whose right-click menus call into it, but attached
    // after them.
    auto strip = std::make_unique<controls::BandStripControl>(at(85, 404, 457, 440), 4, 5, 6, 7, 22, 23, s, accent,
                                                              text(12.5f, white), 21.f);
    // Taken before the strip is moved into the graphics object. The move hands over ownership and
    // leaves the object where it is, so the pointer stays good for the menu callbacks.
    controls::BandStripControl* band = strip.get();
    // Returns a handler for one filter: 0 is the high-pass, 1 the low-pass. The pill and the
    // cutoff caption of a filter use the same number and so open the same menu.
    auto slopeMenu = [band](int which) { return [band, which](const fw::Rect& r) { band->OpenSlopeMenu(which, r); }; };
    ui.AttachControl(std::make_unique<controls::RightClickable<controls::PillToggleControl>>(
        slopeMenu(0), at(25, 422, 71, 442), 6, "HP", "HP", pillText, s, accent, false));
    ui.AttachControl(std::make_unique<controls::RightClickable<controls::PillToggleControl>>(
        slopeMenu(1), at(471, 422, 517, 442), 7, "LP", "LP", pillText, s, accent, false));
    // Wider than the pill above it but with the same centre: 8 to 88 and 25 to 71 both centre on
    // 48. The low-pass pair shares 494 in the same way.
    ui.AttachControl(std::make_unique<controls::RightClickable<fw::CaptionControl>>(
        slopeMenu(0), at(8, 444, 88, 458), 4, smallValueText, fw::Color(0, 0, 0, 0), true));
    ui.AttachControl(std::make_unique<controls::RightClickable<fw::CaptionControl>>(
        slopeMenu(1), at(454, 444, 534, 458), 5, smallValueText, fw::Color(0, 0, 0, 0), true));
    ui.AttachControl(std::move(strip), controls::ControlTag::BandStrip);
    ui.AttachControl(
        std::make_unique<fw::TextControl>(at(25, 460, 517, 472), "Band-gain model 0.13 \xC2\xB7 stereo", statusText));

    // The settings menu, the update notice beside the title and the preset
    // bar, on the demo session.
    DemoSession& session = options.session ? *options.session : OwnSession();
    // The menu reads its states from the session and writes choices back to it. Choosing a window
    // size is only logged and resizes nothing. The current scale is the width in whole pixels over
    // 542, so 813 pixels read as 1.5.
    auto kebab = std::make_unique<controls::KebabMenuControl>(
        [&session] { return session.logging; },
        [&session](bool on) {
            session.log.push_back(on ? "logging on" : "logging off");
            session.logging = on;
        },
        [&ui] { return static_cast<float>(static_cast<int>(ui.Width() * ui.DrawScale())) / 542.f; },
        [&session](float scale) { session.log.push_back("window " + std::to_string(scale)); },
        [&session] { return session.accentColour; },
        [&session](int index) {
            session.log.push_back("colour " + std::to_string(index));
            session.accentColour = index;
        },
        "0.13.0");
    kebab->inputMode = [&session] { return session.inputMode; };
    kebab->setInputMode = [&session](int mode) {
        session.log.push_back("input " + std::to_string(mode));
        session.inputMode = mode;
    };
    // The full-width rectangle is copied now, before the pill's callback can change it.
    const fw::Rect titleRect = title->GetRect();
    controls::UpdatePillStyle pillStyle;
    pillStyle.text = pillText;
    // Attached before the settings menu and the preset bar, because the menu's callback below
    // captures the pointer to this pill.
    auto* updatePill = ui.AttachControl(std::make_unique<controls::UpdatePillControl>(
                                            at(281, 45, 421, 73), pillStyle, session.updateCheck.get(),
                                            [&ui, title, titleRect](const fw::Rect& pill) {
                                                // Starts from the full rectangle on each call, so an
                                                // empty pill gives the title its whole width back.
                                                // With the pill at 281 to 421 and 28 high at s = 1,
                                                // the gap is 8 and the title ends at min(273, 365) =
                                                // 273.
                                                fw::Rect r = titleRect;
                                                if (!pill.Empty())
                                                    r.R = std::min(pill.L - pill.H() * 8.f / 28.f, titleRect.R);
                                                title->SetTargetAndDrawRects(r);
                                                // The title's old and new areas differ, so the
                                                // controls around it are redrawn too.
                                                ui.SetAllControlsDirty();
                                            }),
                                        controls::ControlTag::UpdatePill);
    kebab->addUpdateSection = [&session](fw::PopupMenu& menu) {
        menu.AddItem("Check for updates", -1,
                     session.updateChecks ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags);
        menu.AddSeparator(-1);
    };
    kebab->updateSectionChosen = [&session, updatePill](int index) {
        // Index 0 is "Check for updates", the one item that `addUpdateSection` puts in ahead of
        // its separator.
        if (index != 0) return;
        session.updateChecks = !session.updateChecks;
        session.log.push_back(session.updateChecks ? "updates on" : "updates off");
        // Runs after the flag has been flipped, so turning checks off withdraws the notice and
        // turning them on publishes it again.
        session.PublishUpdate(session.updateChecks);
        updatePill->SetDirty(false);
    };
    // The callbacks had to be set before this move, after which `kebab` is empty. The returned
    // pointer is what the preset bar's button uses below.
    auto* settings = ui.AttachControl(std::move(kebab));
    controls::PresetBarStyle barStyle;
    barStyle.text = text(11, WhiteAt(107));
    barStyle.scale = s;
    barStyle.leftPadding = 25.f * s;
    barStyle.rightPadding = 25.f * s;
    ui.AttachControl(std::make_unique<controls::PresetBarControl>(
        at(0, 0, 542, 32), barStyle, SessionPresets(session), [&ui, settings](const fw::Rect& button) {
            // Built anew for each press, so that the check marks follow the session's current
            // settings. The popup names the settings control as its owner, not the bar that was
            // clicked.
            settings->BuildMenu();
            ui.CreatePopupMenu(*settings, settings->Menu(), button, 0);
        }));

    // Starts at 76, just below the title row, so the bypass pill (45 to 73) and the preset bar
    // remain uncovered. It's bound to parameter 8 like the pill and attached after the controls it
    // covers.
    ui.AttachControl(std::make_unique<controls::ScrimControl>(at(0, 76, 542, 476), 8, fw::Color(179, 10, 10, 10)),
                     controls::ControlTag::Scrim);

    // Only now are all the controls attached, so none of them misses its value.
    ui.SendAllParameterValues();
    ui.SetAllControlsDirty();
    // Opens the entry with a press in the middle of the caption, as a user would, once the caption
    // has received its value.
    if (options.textEntry) inputCaption->OnMouseDown(inputCaption->GetRect().MW(), inputCaption->GetRect().MH(), {});
}

// Finds the preset bar by its type and presses its settings button, so the menu is built by the
// callback given to the bar. The result is whether a popup is really open after the press; without
// a preset bar it's false.
bool OpenDemoSettingsMenu(fw::Graphics& ui) {
    for (int i = 0; i < ui.NControls(); ++i) {
        auto* bar = dynamic_cast<controls::PresetBarControl*>(ui.GetControl(i));
        if (!bar) continue;
        const fw::Rect button = bar->Layout().settings;
        bar->OnMouseOver(button.MW(), button.MH(), fw::MouseMod{});  // the pointer is on the button
        bar->OnMouseDown(button.MW(), button.MH(), fw::MouseMod{true});
        return ui.IsPopupMenuOpen();
    }
    return false;
}

}  // namespace morvelt::demo
