#pragma once

#include "framework/graphics/color.h"
#include "framework/graphics/text_style.h"
#include "framework/graphics/vector_style.h"

namespace morvelt {

// The editor's named text and vector styles, built for one layout scale `s`
// (text sizes are multiplied by it) and one accent colour. Every text style
// is centred vertically, unrotated, with the toolkit's text-entry colours.
struct EditorStyles {
    fw::TextStyle titleText;      // RobotoCondensed-Bold 23, white, left
    fw::TextStyle logoText;       // RobotoCondensed-Bold 15, white at 107, centred
    fw::TextStyle captionText;    // 12, white at 107
    fw::TextStyle pillText;       // 11.5, white at 107
    fw::TextStyle valueText;      // 14, white
    fw::TextStyle smallValueText; // 12.5, white at 107
    fw::TextStyle bandText;       // 12.5, white
    fw::TextStyle statusText;     // 12, white at 56
    fw::TextStyle scaleText;      // 10, white at 56, right (the left scale; the right one aligns left)
    fw::TextStyle arrowText;      // 11, white at 51
    fw::TextStyle presetBarText;  // 11, white at 107

    // No label, value, frame or shadows; label text captionText, value text
    // valueText. Meters: accent foreground. Knobs: dark body, accent arc.
    // Sliders: white dot, accent fill.
    fw::VectorStyle meterStyle;
    fw::VectorStyle knobStyle;
    fw::VectorStyle sliderStyle;

    static EditorStyles Make(float s, const fw::Color& accent);
};

}  // namespace morvelt
