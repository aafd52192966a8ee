/*
 * Builds the editor's text and vector styles for one layout scale and accent colour. Text styles
 * come first, because the shared vector base copies two of them; the meter, knob and slider styles
 * then start from that base and add their own colours. The result is a plain value, so a new scale
 * or accent needs a new call.
 */
#include "plugin/editor_styles.h"

#include "controls/palette.h"

namespace morvelt {

namespace {

// These names must match the ones the editor layout passes to LoadFont.
constexpr const char* kRegular = "Roboto-Regular";
constexpr const char* kCondensedBold = "RobotoCondensed-Bold";

}  // namespace

EditorStyles EditorStyles::Make(float s, const fw::Color& accent) {
    using controls::WhiteAt;
    const fw::Color white = controls::kWhite;
    // Sizes are given in design units and scaled here, so 12 at s = 1.5 becomes 18. Styles that
    // name no font get the regular one.
    auto text = [s](float size, const fw::Color& colour, const char* font = kRegular) {
        return fw::TextStyle(size * s, colour, font);
    };

    EditorStyles t;
    t.titleText = text(23.f, white, kCondensedBold).WithAlign(fw::HAlign::Near);
    t.logoText = text(15.f, WhiteAt(107), kCondensedBold);
    t.captionText = text(12.f, WhiteAt(107));
    t.pillText = text(11.5f, WhiteAt(107));
    t.valueText = text(14.f, white);
    t.smallValueText = text(12.5f, WhiteAt(107));
    t.bandText = text(12.5f, white);
    t.statusText = text(12.f, WhiteAt(56));
    t.scaleText = text(10.f, WhiteAt(56)).WithAlign(fw::HAlign::Far);
    t.arrowText = text(11.f, WhiteAt(51));
    t.presetBarText = text(11.f, WhiteAt(107));

    // Complete this base before the copies below: a later change to it would not reach them.
    fw::VectorStyle base;
    base.showLabel = false;
    base.showValue = false;
    base.drawFrame = false;
    base.drawShadows = false;
    base.labelText = t.captionText;
    base.valueText = t.valueText;

    t.meterStyle = base;
    t.meterStyle.Set(fw::ColorRole::Foreground, accent)
        .Set(fw::ColorRole::Frame, white)
        .Set(fw::ColorRole::Highlight, WhiteAt(18));

    // Assigning the base replaces the whole style, so the knob's own settings have to follow it.
    t.knobStyle = base;
    t.knobStyle.hideCursor = false;
    t.knobStyle.Set(fw::ColorRole::Foreground, fw::Color(255, 30, 30, 30))
        .Set(fw::ColorRole::Pressed, fw::Color(255, 34, 34, 34))
        .Set(fw::ColorRole::Frame, white)
        .Set(fw::ColorRole::Extra1, accent);

    t.sliderStyle = base;
    t.sliderStyle.hideCursor = false;
    t.sliderStyle.Set(fw::ColorRole::Foreground, white)
        .Set(fw::ColorRole::Pressed, fw::Color(255, 210, 210, 210))
        .Set(fw::ColorRole::Frame, white)
        .Set(fw::ColorRole::Shadow, WhiteAt(18))
        .Set(fw::ColorRole::Extra1, accent);
    return t;
}

}  // namespace morvelt
