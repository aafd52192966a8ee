#pragma once

// A private interface of the Quelmar component for our own test host: the
// preset operations of the editor's preset bar, so that presets can be
// saved, listed and loaded without a window. The component answers
// queryInterface with it; references count on the component. No other host
// asks for it, and nothing about it is part of what the plug-in promises to
// hosts. Call it on the thread the host uses for the edit controller.
//
// Texts are UTF-8 and NUL-terminated. Only VST3 interface headers are used,
// so the test host, which never links the plug-in's code, can include this
// file alone.

#include "pluginterfaces/base/funknown.h"

namespace morvelt {

class IQuelmarPresets : public Steinberg::FUnknown {
public:
    // The user presets' names in list order, each followed by one LF, into
    // `utf8` (always terminated); `needed` (may be null) receives the bytes
    // the whole list needs, terminator included. kResultFalse when it did not
    // fit.
    virtual Steinberg::tresult PLUGIN_API getUserPresetNames(char* utf8, Steinberg::int32 capacity,
                                                             Steinberg::int32* needed) = 0;
    // The preset bar's operations; kResultOk when they did something,
    // kResultFalse when they changed nothing.
    virtual Steinberg::tresult PLUGIN_API saveUserPreset(const char* name) = 0;
    virtual Steinberg::tresult PLUGIN_API loadUserPreset(const char* name) = 0;
    virtual Steinberg::tresult PLUGIN_API deleteUserPreset(const char* name) = 0;
    virtual Steinberg::tresult PLUGIN_API loadFactoryPreset(const char* name) = 0;
    // The current preset's name (cut to `capacity`, never inside a
    // character; empty: none) and its factory and modified flags (each may
    // be null).
    virtual Steinberg::tresult PLUGIN_API getCurrentPreset(char* utf8, Steinberg::int32 capacity,
                                                           Steinberg::TBool* isFactory, Steinberg::TBool* modified) = 0;
};

// Interface identifier of IQuelmarPresets.
inline constexpr Steinberg::TUID kQuelmarPresetsIid = INLINE_UID(0x4D766C74, 0x50727374, 0x9C3E52A8, 0x1D26B0F4);

}  // namespace morvelt
