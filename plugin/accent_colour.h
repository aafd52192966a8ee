#pragma once

#include <optional>

#include "controls/accent_colours.h"
#include "framework/graphics/color.h"
#include "plugin/track_colour.h"

namespace morvelt {

// The table itself is the editor's (the settings menu names its rows).
using controls::AccentColourRow;
using controls::AccentColourTable;
using controls::kDawColourIndex;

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
