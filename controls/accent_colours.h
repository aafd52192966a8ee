#pragma once

#include <array>

namespace morvelt::controls {

// One row of the accent colour table: the settings menu's item text and the
// colour.
struct AccentColourRow {
    const char* name;
    int r;
    int g;
    int b;
};

// The editor's accent colours by index (the plug-in's accent colour index,
// the settings menu's colour rows). Row 5 stands for the host track's
// colour; its own values are used only when no usable track colour is
// known.
inline constexpr std::array<AccentColourRow, 6> AccentColourTable = {{
    {"Green", 21, 232, 121},
    {"Red", 233, 21, 90},
    {"Orange", 255, 122, 0},
    {"Blue", 0, 184, 255},
    {"Purple", 134, 0, 255},
    {"DAW color", 21, 232, 121},
}};

inline constexpr int kDawColourIndex = 5;

}  // namespace morvelt::controls
