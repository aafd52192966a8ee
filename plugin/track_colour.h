#pragma once

#include <cstdint>

namespace morvelt {

// The colour of the host track the plug-in sits on, as red, green and blue
// (0..255 as the host reports them; not checked).
struct TrackColour {
    int r = 0;
    int g = 0;
    int b = 0;

    // 0xRRGGBB, each channel limited to 0..255.
    constexpr std::int32_t Packed() const noexcept {
        return (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
    }
    friend constexpr bool operator==(const TrackColour&, const TrackColour&) = default;

private:
    static constexpr std::int32_t Channel(int v) noexcept { return v < 0 ? 0 : v > 255 ? 255 : v; }
};

}  // namespace morvelt
