#pragma once

// A private interface of the Quelmar component for our own test host: the
// readouts the editor shows (which a VST3 host has no way to see), the
// channel mode and the model status. The component answers queryInterface
// with it; references count on the component, so the pointer is valid while
// the host holds one. No other host asks for it, and nothing about it is
// part of what the plug-in promises to hosts.
//
// Only VST3 interface headers are used, so the test host, which never links
// the plug-in's code, can include this file alone.

#include "pluginterfaces/base/funknown.h"

namespace morvelt {

// One reading, field by field as published once per block (AudioReadouts).
struct QuelmarReadoutsSnapshot {
    float inputLevelDb;         // -96 .. 0
    float bleedReductionMeter;  // 0 .. 1 = 0 .. 24 dB of de-bleed reduction
    float notchDepthMeter;      // 0 .. 1 = 0 .. 18 dB, deepest active notch
    float rideMeter;            // 0 .. 1 = -12 .. +12 dB of ride gain
    float strongestNotchHz;     // 0 when no notch
    Steinberg::int32 activeNotchCount;
    Steinberg::int32 channelMode;  // 0 mono, 1 stereo, 2 mono path, 3 left channel only
};

class IQuelmarReadouts : public Steinberg::FUnknown {
public:
    // The current readouts. Any thread.
    virtual Steinberg::tresult PLUGIN_API getReadouts(QuelmarReadoutsSnapshot* out) = 0;
    // The model status line as UTF-8, always terminated, cut to `capacity`
    // bytes; kResultFalse when it did not fit whole.
    virtual Steinberg::tresult PLUGIN_API getModelStatus(char* utf8, Steinberg::int32 capacity) = 0;
};

// Interface identifier of IQuelmarReadouts.
inline constexpr Steinberg::TUID kQuelmarReadoutsIid = INLINE_UID(0x4D766C74, 0x51726473, 0x8E2B41D7, 0x0C15A9E3);

}  // namespace morvelt
