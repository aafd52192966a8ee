#include "plugin/accent_colour.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {

constexpr float kDarkestLuminance = 47.0f;
constexpr float kBrightestLuminance = 200.0f;

fw::Color RowColour(int index, int alpha) noexcept {
    const AccentColourRow& row = AccentColourTable[static_cast<std::size_t>(index)];
    return {alpha, row.r, row.g, row.b};
}

// One channel scaled by k, limited to 0..255 and truncated toward zero.
int ScaledChannel(int v, float k) noexcept {
    const float scaled = static_cast<float>(v) * k;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    return static_cast<int>(std::min(scaled, 255.0f));
}

}  // namespace

fw::Color ResolveAccentColour(int index, int alpha, const std::optional<TrackColour>& trackColour) noexcept {
    const int i = UsableAccentColourIndex(index);
    if (i != kDawColourIndex || !trackColour) return RowColour(i, alpha);
    const TrackColour& c = *trackColour;
    // Single precision on purpose: the truncation below is what the colours
    // were tuned with.
    const float luminance =
        0.2126f * static_cast<float>(c.r) + 0.7152f * static_cast<float>(c.g) + 0.0722f * static_cast<float>(c.b);
    if (!(luminance >= 1.0f)) return RowColour(kDawColourIndex, alpha);  // black or nearly
    float k = 1.0f;
    if (luminance < kDarkestLuminance) {
        k = kDarkestLuminance / luminance;
    } else if (luminance > kBrightestLuminance) {
        k = kBrightestLuminance / luminance;
    }
    return {alpha, ScaledChannel(c.r, k), ScaledChannel(c.g, k), ScaledChannel(c.b, k)};
}

}  // namespace morvelt
