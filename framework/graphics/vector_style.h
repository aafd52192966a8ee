#pragma once

#include <array>

#include "framework/graphics/color.h"
#include "framework/graphics/text_style.h"

namespace morvelt::fw {

// The colour roles of the vector controls (knob, slider, track).
enum class ColorRole {
    Background,  // fill behind the whole control
    Foreground,  // knob body, slider handle, track bars
    Pressed,     // the foreground while the control is being dragged
    Frame,       // outlines, the knob's pointer
    Highlight,   // the track under the pointer
    Shadow,      // slider track
    Extra1,      // value arcs, filled part of a slider
    Extra2,
    Extra3,
};
inline constexpr int kNumColorRoles = 9;

// The look of the vector controls. The defaults draw no background and no
// track background (both transparent), so a control may fill what lies
// behind it first.
struct VectorStyle {
    bool showLabel = true;
    bool showValue = true;
    bool drawFrame = true;
    bool drawShadows = false;
    bool hideCursor = true;  // hide the pointer while dragging
    std::array<Color, kNumColorRoles> colors{{
        Color(0, 0, 0, 0),          // background
        Color(255, 200, 200, 200),  // foreground
        Color(255, 160, 160, 160),  // pressed
        Color(255, 70, 70, 70),     // frame
        Color(30, 255, 255, 255),   // highlight
        Color(60, 0, 0, 0),         // shadow
        Color(255, 110, 160, 230),  // extra 1
        Color(255, 70, 200, 120),   // extra 2
        Color(255, 230, 120, 70),   // extra 3
    }};
    TextStyle labelText{12.f, Color(255, 0, 0, 0)};
    TextStyle valueText{12.f, Color(255, 0, 0, 0)};
    float roundness = 0.f;  // 0 square .. 1 fully round corners
    float frameThickness = 1.f;
    float shadowOffset = 3.f;
    float widgetFrac = 1.f;  // share of the available square the widget takes
    float angle = 0.f;

    const Color& Get(ColorRole role) const noexcept { return colors[static_cast<int>(role)]; }
    VectorStyle& Set(ColorRole role, const Color& c) noexcept {
        colors[static_cast<int>(role)] = c;
        return *this;
    }
    VectorStyle With(ColorRole role, const Color& c) const {
        VectorStyle v = *this;
        v.Set(role, c);
        return v;
    }
};

}  // namespace morvelt::fw

namespace morvelt::fw {

// The direction a slider, knob drag or track runs in.
enum class Direction { Vertical, Horizontal };

}  // namespace morvelt::fw
