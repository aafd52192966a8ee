#pragma once

#include <optional>

#include "framework/plugin_base.h"
#include "plugin/reaper_host.h"
#include "plugin/track_colour.h"

namespace morvelt {

// The colour of the host track the plug-in sits on, or none:
//  1. in REAPER, the track's custom colour (ReaperHost::CustomColour);
//  2. otherwise (also in REAPER when the track has no custom colour), the
//     VST3 channel colour when it is not 0 and its alpha byte is not 0;
//  3. otherwise none.
// Shared by the accent colour and the idle routine's colour poll.
std::optional<TrackColour> HostTrackColour(const ReaperHost& reaper,
                                           const fw::PluginBase::ChannelContext& channel);

}  // namespace morvelt
