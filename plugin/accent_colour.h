#pragma once

#include <array>
#include <optional>

#include "framework/graphics/color.h"
#include "plugin/track_colour.h"

namespace morvelt {

// One row of the accent colour table: the settings menu's item text and the
// colour.
struct AccentColourRow {
    const char* name;
    int r;
    int g;
    int b;
};

// The editor's accent colours, indexed by MorveltDeFeedback::accentColourIndex.
// Row 5 stands for the host track's colour; its own values are used only
// when no usable track colour is known.
inline constexpr std::array<AccentColourRow, 6> AccentColourTable = {{
    {"Green", 21, 232, 121},
    {"Red", 233, 21, 90},
    {"Orange", 255, 122, 0},
    {"Blue", 0, 184, 255},
    {"Purple", 134, 0, 255},
    {"DAW color", 21, 232, 121},
}};

inline constexpr int kDawColourIndex = 5;
// The index a new instance starts with.
inline constexpr int kDefaultAccentColourIndex = kDawColourIndex;

// An index outside the table counts as 0.
constexpr int UsableAccentColourIndex(int index) noexcept {
    return index >= 0 && index < static_cast<int>(AccentColourTable.size()) ? index : 0;
}

// The accent colour of table row `index` (outside the table: row 0) with
// `alpha`. For the "DAW color" row `trackColour` is used when there is one
// and it is not black: scaled as a whole so that its luminance
// (0.2126 r + 0.7152 g + 0.0722 b, single precision) moves into 47..200, each
// channel then limited to 0..255 and truncated. Other rows ignore it.
fw::Color ResolveAccentColour(int index, int alpha, const std::optional<TrackColour>& trackColour) noexcept;

}  // namespace morvelt
