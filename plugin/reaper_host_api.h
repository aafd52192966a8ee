#pragma once

#include "pluginterfaces/base/funknown.h"

namespace morvelt {

// REAPER's VST3 extension interface, which REAPER answers on the context it
// passes to initialize(). Only the entries the plug-in calls are declared:
// after FUnknown's three, the function lookup by name and the parent lookup
// by kind, both with the SDK's calling convention. REAPER's interface has a
// further entry behind these two; it is never called, so it is left out.
class ReaperHostApi : public Steinberg::FUnknown {
public:
    // A REAPER API function by its name, or null when REAPER has none.
    virtual void* PLUGIN_API lookup(const char* name) = 0;
    // The object of `kind` that holds the plug-in, or null (kReaperTrack: its
    // track).
    virtual void* PLUGIN_API parent(Steinberg::uint32 kind) = 0;
};

// {79655E36-77EE-4267-A573-FEF74912C27C}
inline constexpr Steinberg::TUID kReaperHostApiIid = INLINE_UID(0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C);

// ReaperHostApi::parent kind of the track the plug-in sits on.
inline constexpr Steinberg::uint32 kReaperTrack = 1;

// The REAPER functions the plug-in looks up, with their signatures.
// GetSetMediaTrackInfo_String(track, key, buffer, set): the text property
// `key` of `track` into a 512-byte buffer when `set` is false.
using ReaperGetSetTrackString = bool (*)(void* track, const char* key, char* buffer, bool set);
// GetMediaTrackInfo_Value(track, key): a numeric property of the track.
using ReaperGetTrackValue = double (*)(void* track, const char* key);
// ColorFromNative(native, r, g, b): a native colour's low 24 bits as red,
// green and blue.
using ReaperColorFromNative = void (*)(int native, int* r, int* g, int* b);

}  // namespace morvelt
