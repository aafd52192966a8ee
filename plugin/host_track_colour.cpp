/*
 * Takes the first usable of two host colour sources and keeps no state between calls.
 */
#include "plugin/host_track_colour.h"

namespace morvelt {

std::optional<TrackColour> HostTrackColour(const ReaperHost& reaper,
                                           const fw::PluginBase::ChannelContext& channel) {
    if (const std::optional<TrackColour> custom = reaper.CustomColour()) return custom;
    const std::uint32_t argb = channel.colour;
    // 0xFF336699 yields 0x33, 0x66 and 0x99; 0x00336699 has a zero alpha byte and yields none.
    if (channel.hasColour && argb != 0 && (argb >> 24) != 0) {
        return TrackColour{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                           static_cast<int>(argb & 0xFF)};
    }
    return std::nullopt;
}

}  // namespace morvelt
