#include "plugin/editor_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "controls/band_strip_control.h"
#include "controls/beef_select_control.h"
#include "controls/control_tags.h"
#include "controls/corner_scale_control.h"
#include "controls/dot_slider_control.h"
#include "controls/fitted_text_control.h"
#include "controls/kebab_menu_control.h"
#include "controls/level_meter_control.h"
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
#include "controls/voice_floor_handle.h"
#include "framework/graphics/caption_control.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/svg_control.h"
#include "framework/graphics/text_control.h"
#include "plugin/editor_callbacks.h"
#include "plugin/editor_styles.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

namespace {

namespace Tag = controls::ControlTag;
using controls::WhiteAt;
using P = ParameterIndex;

constexpr fw::Color kTransparent(0, 0, 0, 0);
constexpr fw::Color kWindowBackground(255, 10, 10, 10);
constexpr fw::Color kPanelColour(255, 20, 20, 20);
constexpr fw::Color kScrimColour(179, 10, 10, 10);

// The level meters' colours: peak line, peak line at or above 0 dB, level
// below and above the target, the bar inside the target band (idle,
// active), the band's edges (idle, active).
constexpr controls::LevelMeterControl::Colours kLevelMeterColours = {
    WhiteAt(209),           fw::Color(255, 235, 64, 52), fw::Color(255, 232, 176, 63), fw::Color(255, 235, 64, 52),
    fw::Color(122, 0, 0, 0), fw::Color(158, 0, 0, 0),     WhiteAt(204),                 WhiteAt(255),
};

// The input meter's track, the voice-floor handle's track.
constexpr fw::Rect kInputMeterTrack{58, 144, 74, 304};

// The logo artwork among the module's resources.
constexpr const char* kLogoResource = "quelmar-lockup.svg";
// The logo row: the artwork 18 units high centred on x 271, or the product
// name in the logo text style across the content width.
constexpr float kLogoTop = 442.f;
constexpr float kLogoBottom = 460.f;
constexpr float kLogoCentre = 271.f;
constexpr fw::Rect kLogoTextRect{25, kLogoTop, 517, kLogoBottom};

// The six sections, left to right in processing order.
constexpr const char* kSectionNames[6] = {"INPUT", "DE-BLEED", "DE-FEEDBACK", "ADD AIR", "RIDE", "OUTPUT"};

// Section column c spans 25 + 82 c .. 107 + 82 c.
constexpr fw::Rect Column(int c, float top, float bottom) {
    return {25.f + 82.f * static_cast<float>(c), top, 107.f + 82.f * static_cast<float>(c), bottom};
}

// The height on the level meters' tracks of a level in dB (the tracks span
// 144..304 for -54..+6 dB).
constexpr float MeterY(float db) { return 144.f + (6.f - db) * 160.f / 60.f; }

// The text style a tagged text control gets again when the layout places it
// anew.
enum class Restyle { None, Title, Caption, Value, SmallValue, Pill, Band, Status };

struct TaggedPlace {
    int tag;
    fw::Rect design;
    Restyle style = Restyle::None;
};

// Where every tagged control sits: one table for the build and for the
// re-placement, so the two cannot drift apart.
constexpr TaggedPlace kTaggedPlaces[] = {
    {Tag::ContentPanel, {13, 86, 529, 410}},
    {Tag::Title, {25, 44, 365, 74}, Restyle::Title},
    {Tag::BypassPill, {429, 45, 517, 73}},
    {Tag::UpdatePill, {281, 45, 421, 73}, Restyle::Pill},
    {Tag::Divider, {25, 304, 517, 305}},
    {Tag::InputMeter, {25, 122, 107, 304}},
    {Tag::OutputMeter, {435, 122, 517, 304}},
    {Tag::BleedSlider, {139, 126, 157, 322}},
    {Tag::FeedbackSlider, {221, 126, 239, 322}},
    {Tag::AirSlider, {303, 126, 321, 322}},
    {Tag::BleedReductionMeter, {107, 305, 189, 406}},
    {Tag::NotchDepthMeter, {189, 305, 271, 406}},
    {Tag::InputKnob, {36, 314, 96, 374}},
    {Tag::AirFreqKnob, {282, 314, 342, 374}},
    {Tag::AirFreqCaption, {271, 390, 353, 402}, Restyle::SmallValue},
    {Tag::RideMeter, {353, 122, 435, 304}},
    {Tag::VoiceFloor, {25, 122, 107, 304}},  // over the input meter
    {Tag::RideKnob, {364, 314, 424, 374}},
    {Tag::HighPassPill, {25, 422, 71, 442}},
    {Tag::LowPassPill, {471, 422, 517, 442}},
    {Tag::HighPassCaption, {8, 444, 88, 458}, Restyle::SmallValue},
    {Tag::LowPassCaption, {454, 444, 534, 458}, Restyle::SmallValue},
    {Tag::BandStrip, {85, 404, 457, 440}, Restyle::Band},
    {Tag::StatusLine, {25, 460, 517, 472}, Restyle::Status},
    {Tag::Scrim, {0, 76, 542, 476}},
    {Tag::InputCaption, Column(0, 390, 402), Restyle::SmallValue},
    {Tag::RideCaption, Column(4, 390, 402), Restyle::SmallValue},
    {Tag::SaturationKnob, {446, 314, 506, 374}},
    {Tag::SaturationCaption, Column(5, 390, 402), Restyle::SmallValue},
    {Tag::BeefSelect, Column(5, 376, 390)},
    {Tag::KnobLabels + 0, Column(0, 376, 390), Restyle::Value},
    {Tag::KnobLabels + 3, Column(3, 376, 390), Restyle::Value},
    {Tag::KnobLabels + 4, Column(4, 376, 390), Restyle::Value},
    {Tag::SectionCaptions + 0, Column(0, 106, 122), Restyle::Caption},
    {Tag::SectionCaptions + 1, Column(1, 106, 122), Restyle::Caption},
    {Tag::SectionCaptions + 2, Column(2, 106, 122), Restyle::Caption},
    {Tag::SectionCaptions + 3, Column(3, 106, 122), Restyle::Caption},
    {Tag::SectionCaptions + 4, Column(4, 106, 122), Restyle::Caption},
    {Tag::SectionCaptions + 5, Column(5, 106, 122), Restyle::Caption},
    {Tag::BleedCaption, Column(1, 122, 140), Restyle::Value},
    {Tag::FeedbackCaption, Column(2, 122, 140), Restyle::Value},
    {Tag::AirCaption, Column(3, 122, 140), Restyle::Value},
};

constexpr fw::Rect DesignRect(int tag) {
    for (const TaggedPlace& p : kTaggedPlaces) {
        if (p.tag == tag) return p.design;
    }
    return {};
}

const fw::TextStyle* RestyleWith(Restyle r, const EditorStyles& styles) {
    switch (r) {
        case Restyle::Title: return &styles.titleText;
        case Restyle::Caption: return &styles.captionText;
        case Restyle::Value: return &styles.valueText;
        case Restyle::SmallValue: return &styles.smallValueText;
        case Restyle::Pill: return &styles.pillText;
        case Restyle::Band: return &styles.bandText;
        case Restyle::Status: return &styles.statusText;
        case Restyle::None: break;
    }
    return nullptr;
}

// Everything one layout call works with.
struct Layout {
    MorveltDeFeedback& plugin;
    fw::Graphics& ui;
    fw::Rect bounds;
    float s;
    fw::Color accent;
    EditorStyles styles;
    // The logo artwork; not valid when the module carries none.
    fw::Svg logo;

    fw::Rect At(const fw::Rect& design) const { return PlaceDesignRect(design, bounds, s); }
    fw::Rect At(float l, float t, float r, float b) const { return At(fw::Rect(l, t, r, b)); }
    fw::Rect AtTag(int tag) const { return At(DesignRect(tag)); }

    template <typename T>
    T* Attach(std::unique_ptr<T> control, int tag = fw::kNoTag) {
        return ui.AttachControl(std::move(control), tag);
    }
    void Panel(const fw::Rect& r, const fw::Color& colour, int tag = fw::kNoTag) {
        Attach(std::make_unique<fw::PanelControl>(r, colour), tag);
    }
    void Text(const fw::Rect& r, const std::string& text, const fw::TextStyle& style, int tag = fw::kNoTag) {
        Attach(std::make_unique<fw::TextControl>(r, text, style, kTransparent, false), tag);
    }
    // A value caption: the parameter's display text and unit.
    void Caption(int tag, ParameterIndex p, const fw::TextStyle& style) {
        Attach(std::make_unique<fw::CaptionControl>(AtTag(tag), ToIndex(p), style, kTransparent, true), tag);
    }
    void Knob(int tag, ParameterIndex p) {
        auto knob = std::make_unique<controls::RingKnobControl>(AtTag(tag), ToIndex(p), "", styles.knobStyle, false,
                                                                false, -135.f, 135.f, -135.f, fw::Direction::Vertical,
                                                                4.0, 2.f);
        knob->SetRingColor(WhiteAt(56));
        Attach(std::move(knob), tag);
    }
    // A filter on/off pill; a right click opens the band's slope menu.
    void FilterPill(controls::BandStripControl& strip, int band, int tag, ParameterIndex p, const char* text) {
        Attach(std::make_unique<controls::RightClickable<controls::PillToggleControl>>(
                   SlopeMenuOnRightClick(strip, band), AtTag(tag), ToIndex(p), text, text, styles.pillText, s,
                   accent, false),
               tag);
    }
    // A cutoff caption; a right click opens the band's slope menu.
    void CutoffCaption(controls::BandStripControl& strip, int band, int tag, ParameterIndex p) {
        Attach(std::make_unique<controls::RightClickable<fw::CaptionControl>>(
                   SlopeMenuOnRightClick(strip, band), AtTag(tag), ToIndex(p), styles.smallValueText, kTransparent,
                   true),
               tag);
    }
    // Where the logo goes: the artwork's rectangle when it loaded, else the
    // text row.
    fw::Rect LogoRect(const fw::Svg& art) const {
        if (!art.IsValid()) return At(kLogoTextRect);
        const float w = (kLogoBottom - kLogoTop) * art.W() / art.H();
        return At(kLogoCentre - 0.5f * w, kLogoTop, kLogoCentre + 0.5f * w, kLogoBottom);
    }

    void Build();
    void Logo();
    void SettingsUpdateAndPresetBar();
    void Sections();
    void FilterRow();
    void CaptionsLabelsAndBeef();
    void ScalesTicksAndArrows();
    void Replace();
};

void Layout::Build() {
    ui.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    ui.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    ui.AttachPanelBackground(kWindowBackground);
    // Every resize of this editor keeps the graphics at the design size and
    // changes the draw scale, so a resize needs no new layout.
    ui.SetLayoutOnResize(false);
    Attach(std::make_unique<controls::CornerScaleControl>(At(529, 463, 541, 475), 542.f, 406.f / 542.f, 2.f,
                                                          WhiteAt(80), WhiteAt(180)));
    Panel(AtTag(Tag::ContentPanel), kPanelColour, Tag::ContentPanel);
    // The title is cut to its rectangle, which narrows beside the update
    // notice.
    Attach(std::make_unique<controls::FittedTextControl>(
               AtTag(Tag::Title), plugin.titleText.empty() ? std::string("QUELMAR") : plugin.titleText,
               styles.titleText, kTransparent, false),
           Tag::Title);
    Logo();
    Panel(AtTag(Tag::Divider), WhiteAt(41), Tag::Divider);
    Sections();
    Attach(std::make_unique<controls::PillToggleControl>(AtTag(Tag::BypassPill), ToIndex(P::SoftBypass), "ACTIVE",
                                                         "BYPASSED", styles.pillText, s, accent, true),
           Tag::BypassPill);
    SettingsUpdateAndPresetBar();
    FilterRow();
    CaptionsLabelsAndBeef();
    ScalesTicksAndArrows();
    // The status line under the logo: the model status until the idle
    // routine writes the full line (notches, model and channel mode), cut to
    // the line's width.
    Attach(std::make_unique<controls::FittedTextControl>(AtTag(Tag::StatusLine), plugin.modelStatus,
                                                         styles.statusText, kTransparent, false),
           Tag::StatusLine);
    Attach(std::make_unique<controls::ScrimControl>(AtTag(Tag::Scrim), ToIndex(P::SoftBypass), kScrimColour),
           Tag::Scrim);
}

void Layout::Sections() {
    // The troughs behind the level meters' tracks.
    Panel(At(kInputMeterTrack), WhiteAt(18));
    Panel(At(468, 144, 484, 304), WhiteAt(18));
    // The input meter carries the vocal target; the output meter none.
    Attach(std::make_unique<controls::LevelMeterControl>(
               AtTag(Tag::InputMeter), styles.meterStyle, 22.f * s, 16.f * s, styles.valueText, -54.f, 6.f, true,
               -20.f, 4.f, ToIndex(P::VocalTarget), styles.smallValueText, true, kLevelMeterColours, false),
           Tag::InputMeter);
    Attach(std::make_unique<controls::LevelMeterControl>(AtTag(Tag::OutputMeter), styles.meterStyle, 22.f * s,
                                                         16.f * s, styles.valueText, -54.f, 6.f, false, -12.f, 3.f,
                                                         fw::kNoParameter, styles.smallValueText, false,
                                                         kLevelMeterColours, false),
           Tag::OutputMeter);
    // Over the input meter: it takes only the points right of the track, so
    // the meter keeps the clicks on the track.
    Attach(std::make_unique<controls::VoiceFloorHandle>(AtTag(Tag::VoiceFloor), ToIndex(P::VoiceFloor),
                                                        At(kInputMeterTrack), -54.f, 6.f, styles.smallValueText,
                                                        accent, s, WhiteAt(90), kPanelColour, false,
                                                        styles.valueText),
           Tag::VoiceFloor);
    auto* ride = Attach(std::make_unique<controls::RideMeterControl>(AtTag(Tag::RideMeter), 12.f, 20.f * s, 16.f * s,
                                                                     WhiteAt(18), accent, fw::Color(255, 240, 240, 240),
                                                                     WhiteAt(107)),
                        Tag::RideMeter);
    ride->SetText(styles.valueText);
    ride->SetValue(0.5);  // 0 dB until the first readout
    const fw::Color ring = kPanelColour;
    controls::AddDotSlider(ui, styles.sliderStyle, s, 18.f, 3.f, ring, AtTag(Tag::BleedSlider),
                           ToIndex(P::BleedReduction), Tag::BleedSlider);
    controls::AddDotSlider(ui, styles.sliderStyle, s, 18.f, 3.f, ring, AtTag(Tag::FeedbackSlider),
                           ToIndex(P::FeedbackReduction), Tag::FeedbackSlider);
    controls::AddDotSlider(ui, styles.sliderStyle, s, 18.f, 3.f, ring, AtTag(Tag::AirSlider), ToIndex(P::Air),
                           Tag::AirSlider);
    for (const auto& [tag, full] : {std::pair{Tag::BleedReductionMeter, -24.f}, std::pair{Tag::NotchDepthMeter, -18.f}}) {
        Attach(std::make_unique<controls::ReductionMeterControl>(AtTag(tag), 0.f, full, s, styles.smallValueText,
                                                                 styles.smallValueText, "", 16.f * s, 0.f, WhiteAt(18),
                                                                 WhiteAt(209), WhiteAt(56)),
               tag);
    }
    Knob(Tag::InputKnob, P::Input);
    Knob(Tag::AirFreqKnob, P::AirFreq);
    Caption(Tag::AirFreqCaption, P::AirFreq, styles.smallValueText);
    Knob(Tag::RideKnob, P::RideStrength);
    Knob(Tag::SaturationKnob, P::Saturation);
}

void Layout::Logo() {
    if (logo.IsValid()) {
        Attach(std::make_unique<fw::SvgControl>(LogoRect(logo), logo), Tag::Logo);
    } else {
        Text(At(kLogoTextRect), "QUELMAR", styles.logoText, Tag::Logo);
    }
}

void Layout::SettingsUpdateAndPresetBar() {
    std::unique_ptr<controls::KebabMenuControl> owner = MakeSettingsMenuOwner(plugin);
    controls::KebabMenuControl& menu = *owner;
    controls::UpdatePillStyle pillStyle;
    pillStyle.fill = fw::Color(255, 252, 120, 92);
    pillStyle.hoverFill = fw::Color(255, 253, 146, 124);
    pillStyle.textColour = fw::Color(255, 10, 10, 10);
    pillStyle.text = styles.pillText;
    MorveltDeFeedback* p = &plugin;
    auto pill = std::make_unique<controls::UpdatePillControl>(
        AtTag(Tag::UpdatePill), pillStyle, plugin.updateCheck.get(),
        [p](const fw::Rect& r) { FitTitleBesidePill(*p, r); });
    BindUpdateSection(menu, *pill);
    Attach(std::move(owner));
    Attach(std::move(pill), Tag::UpdatePill);

    controls::PresetBarStyle bar;
    bar.fieldFill = kPanelColour;
    bar.outline = WhiteAt(56);
    bar.textColour = controls::kWhite;
    bar.dimColour = WhiteAt(107);
    bar.hoverFill = WhiteAt(18);
    bar.warningColour = fw::Color(255, 255, 157, 46);
    bar.text = styles.presetBarText;
    bar.scale = s;
    bar.label = "";
    bar.background = fw::Color(255, 17, 17, 17);
    bar.bottomLine = WhiteAt(26);
    bar.leftPadding = 25.f * s;
    bar.rightPadding = 25.f * s;
    Attach(std::make_unique<controls::PresetBarControl>(At(0, 0, 542, 32), std::move(bar),
                                                        MakePresetBarCallbacks(plugin), OpenSettingsMenu(menu)));
}

void Layout::FilterRow() {
    // The band strip between the two pills is built first and attached last,
    // after the pills and captions whose right click opens its slope menu.
    // Its badge band height is in design units: the strip scales it itself.
    auto strip = std::make_unique<controls::BandStripControl>(
        AtTag(Tag::BandStrip), ToIndex(P::HighPass), ToIndex(P::LowPass), ToIndex(P::HighPassOn),
        ToIndex(P::LowPassOn), ToIndex(P::HighPassSlope), ToIndex(P::LowPassSlope), s, accent, styles.bandText, 21.f);
    FilterPill(*strip, 0, Tag::HighPassPill, P::HighPassOn, "HP");
    FilterPill(*strip, 1, Tag::LowPassPill, P::LowPassOn, "LP");
    CutoffCaption(*strip, 0, Tag::HighPassCaption, P::HighPass);
    CutoffCaption(*strip, 1, Tag::LowPassCaption, P::LowPass);
    Attach(std::move(strip), Tag::BandStrip);
}

void Layout::CaptionsLabelsAndBeef() {
    for (int c = 0; c < 6; ++c) {
        Text(AtTag(Tag::SectionCaptions + c), kSectionNames[c], styles.captionText, Tag::SectionCaptions + c);
    }
    Caption(Tag::BleedCaption, P::BleedReduction, styles.valueText);
    Caption(Tag::FeedbackCaption, P::FeedbackReduction, styles.valueText);
    Caption(Tag::AirCaption, P::Air, styles.valueText);
    Caption(Tag::InputCaption, P::Input, styles.smallValueText);
    Caption(Tag::RideCaption, P::RideStrength, styles.smallValueText);
    Caption(Tag::SaturationCaption, P::Saturation, styles.smallValueText);
    for (const auto& [word, c] : {std::pair{"GAIN", 0}, std::pair{"FREQ", 3}, std::pair{"RANGE", 4}}) {
        Text(AtTag(Tag::KnobLabels + c), word, styles.valueText, Tag::KnobLabels + c);
    }
    const fw::TextStyle outlinedLetter(10.f * s, fw::Color(255, 255, 255, 255), "Roboto-Regular");
    Attach(std::make_unique<controls::BeefSelectControl>(AtTag(Tag::BeefSelect), ToIndex(P::BeefKnob), accent,
                                                         styles.valueText, outlinedLetter,
                                                         outlinedLetter.WithColor(fw::Color(255, 0, 0, 0)), 12.f * s,
                                                         2.f * s),
           Tag::BeefSelect);
    // The editor is not attached to the plug-in yet: retarget on this context.
    controls::RetargetSaturationKnob(&ui, plugin);
}

void Layout::ScalesTicksAndArrows() {
    const fw::TextStyle leftScale = styles.scaleText.WithAlign(fw::HAlign::Far);
    const fw::TextStyle rightScale = styles.scaleText.WithAlign(fw::HAlign::Near);
    for (const float v : {0.f, -12.f, -24.f, -36.f, -48.f}) {
        char text[16];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        const float y = MeterY(v);
        Text(At(23, y - 6, 51, y + 6), text, leftScale);
        Text(At(491, y - 6, 519, y + 6), text, rightScale);
        Panel(At(53, y, 56, y + 1), WhiteAt(56));
        Panel(At(486, y, 489, y + 1), WhiteAt(56));
    }
    for (int c = 0; c < 6; ++c) {
        const float x = 66.f + 82.f * static_cast<float>(c);
        Panel(At(x - 0.5f, 301, x + 0.5f, 308), WhiteAt(41));
    }
    for (const float x : {105.f, 187.f, 269.f, 351.f, 433.f}) {
        Text(At(x - 6, 297, x + 6, 309), "\xE2\x80\xBA", styles.arrowText);  // U+203A
    }
}

void Layout::Replace() {
    if (fw::Control* background = ui.GetControl(0)) background->SetTargetAndDrawRects(bounds);
    for (const TaggedPlace& p : kTaggedPlaces) {
        fw::Control* c = ui.GetControlWithTag(p.tag);
        if (c == nullptr) continue;
        c->SetTargetAndDrawRects(At(p.design));
        if (const fw::TextStyle* style = RestyleWith(p.style, styles)) c->SetText(*style);
        if (p.tag == Tag::Title) {
            // The logo follows the title: the artwork's rectangle, or the
            // text row with its style.
            fw::Control* logoControl = ui.GetControlWithTag(Tag::Logo);
            if (auto* art = dynamic_cast<fw::SvgControl*>(logoControl)) {
                art->SetTargetAndDrawRects(LogoRect(art->GetSvg()));
            } else if (logoControl != nullptr) {
                logoControl->SetTargetAndDrawRects(At(kLogoTextRect));
                logoControl->SetText(styles.logoText);
            }
        }
    }
}

}  // namespace

float LayoutScale(const fw::Rect& bounds) noexcept {
    return std::min(bounds.H() / static_cast<float>(kEditorDesignHeight),
                    bounds.W() / static_cast<float>(kEditorDesignWidth));
}

fw::Rect PlaceDesignRect(const fw::Rect& d, const fw::Rect& bounds, float s) noexcept {
    return {bounds.L + s * d.L, bounds.T + s * d.T, bounds.L + s * d.R, bounds.T + s * d.B};
}

std::unique_ptr<fw::Graphics> CreateEditorGraphics(MorveltDeFeedback& plugin) {
    const float screen = plugin.screenScale.load(std::memory_order_relaxed);
    const float w = static_cast<float>(plugin.EditorWidth());
    const float h = static_cast<float>(plugin.EditorHeight());
    float scale = std::min(h / (screen * static_cast<float>(kEditorDesignHeight)),
                           w / (screen * static_cast<float>(kEditorDesignWidth)));
    // No size known yet, not a number, or infinite (a screen scale of 0).
    if (!(scale > 0.f) || !std::isfinite(scale)) scale = 1.f;
    return std::make_unique<fw::Graphics>(&plugin, kEditorDesignWidth, kEditorDesignHeight, kEditorFramesPerSecond,
                                          scale);
}

void LayoutEditor(MorveltDeFeedback& plugin, fw::Graphics& ui) {
    const fw::Rect bounds(0.f, 0.f, static_cast<float>(ui.Width()), static_cast<float>(ui.Height()));
    // The size in physical pixels that the state keeps while no editor is open.
    const float screen = ui.ScreenScale();
    const float draw = ui.DrawScale();
    plugin.SetEditorSize(static_cast<int>(std::lroundf(screen * std::trunc(bounds.W() * draw))),
                         static_cast<int>(std::lroundf(screen * std::trunc(bounds.H() * draw))));
    const float s = LayoutScale(bounds);
    ui.EnableMouseOver(true);
    const fw::Color accent = plugin.AccentColour(255);
    Layout layout{plugin, ui, bounds, s, accent, EditorStyles::Make(s, accent), ui.LoadSvg(kLogoResource, "px", 72.f)};
    plugin.titleRect = layout.AtTag(Tag::Title);
    if (ui.NControls() > 0) {
        layout.Replace();
        return;
    }
    layout.Build();
    plugin.editorControlsBuilt = true;
}

void InstallEditorHooks(MorveltDeFeedback& plugin) {
    plugin.SetMakeGraphicsFunc([&plugin] { return CreateEditorGraphics(plugin); });
    // The layout hook.
    plugin.SetLayoutFunc([&plugin](fw::Graphics& ui) { LayoutEditor(plugin, ui); });
}

}  // namespace morvelt
