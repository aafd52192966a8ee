#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "plugin/reaper_host_api.h"
#include "plugin/track_colour.h"

namespace morvelt {

// REAPER's host interface as the plug-in keeps it: the interface found on the
// host context and the three track functions looked up through it. Empty
// (every query answers "nothing") in any other host.
//
// Nothing REAPER answers is cached: every query asks REAPER again, so a
// renamed or recoloured track shows at the next call.
//
// UI thread only (initialisation, idle routine, editor layout).
class ReaperHost {
public:
    static constexpr std::size_t kTrackNameBytes = 512;
    // Bit of a native track colour that says the user gave the track one.
    static constexpr std::int32_t kCustomColourBit = 0x1000000;

    ReaperHost() = default;
    ~ReaperHost() { Release(); }
    ReaperHost(const ReaperHost&) = delete;
    ReaperHost& operator=(const ReaperHost&) = delete;

    // Looks for REAPER's interface on `context` and, when it is there, keeps
    // it (with the reference the query added) and looks up
    // "GetSetMediaTrackInfo_String", "GetMediaTrackInfo_Value" and
    // "ColorFromNative", in that order. Does nothing while an interface is
    // already kept, so initialising twice neither queries again nor leaks.
    void Attach(Steinberg::FUnknown* context);
    // Releases the interface and forgets the functions.
    void Release() noexcept;

    bool Present() const noexcept { return api_ != nullptr; }
    ReaperGetSetTrackString GetSetTrackString() const noexcept { return getSetTrackString_; }
    ReaperGetTrackValue GetTrackValue() const noexcept { return getTrackValue_; }
    ReaperColorFromNative ColorFromNative() const noexcept { return colorFromNative_; }

    // The track that holds the plug-in, or null (also without REAPER).
    void* Track() const;
    // The track's name ("P_NAME") into `buffer`, always zero-terminated;
    // false (buffer empty) when the function is missing or REAPER refuses.
    bool TrackName(void* track, char (&buffer)[kTrackNameBytes]) const;
    // The track's number ("IP_TRACKNUMBER") truncated toward zero; a value
    // that is not a number gives 0 and one beyond the int range its nearest
    // end. nullopt without the function or the track.
    std::optional<int> TrackNumber(void* track) const;
    // The track's custom colour: "I_CUSTOMCOLOR" when its custom bit is set,
    // split by ColorFromNative. nullopt when a function or the track is
    // missing, the bit is clear, or the value is no int32 (NaN, out of
    // range).
    std::optional<TrackColour> CustomColour() const;

private:
    ReaperHostApi* api_ = nullptr;
    ReaperGetSetTrackString getSetTrackString_ = nullptr;
    ReaperGetTrackValue getTrackValue_ = nullptr;
    ReaperColorFromNative colorFromNative_ = nullptr;
};

}  // namespace morvelt
