#pragma once

#include "pluginterfaces/base/funknown.h"

namespace morvelt::fw {

// What the plug-in base asks of the host. The format wrapper implements it and
// attaches it to the plug-in (PluginBase::AttachHost); a headless driver may
// attach its own or none (then edits go nowhere and initialisation succeeds).
//
// All calls are made on the host's UI thread.
class HostCallbacks {
public:
    virtual ~HostCallbacks() = default;

    // The host's edit gesture for a parameter: begin, one or more values
    // (normalised 0..1), end.
    virtual void BeginEdit(int paramIndex) = 0;
    virtual void PerformEdit(int paramIndex, double normalized) = 0;
    virtual void EndEdit(int paramIndex) = 0;
    // Asks the host to mark its project as changed (a setting that is not a
    // parameter changed).
    virtual void MarkDirty() = 0;
    // The host's component handler (e.g. for its parameter context menu),
    // without an added reference; null before the host gave one.
    virtual Steinberg::FUnknown* ComponentHandler() const = 0;
    // The framework's own part of the host's initialise call; the plug-in's
    // AttachToHost override reaches it through PluginBase::InitializeFramework.
    virtual Steinberg::tresult InitializeFramework(Steinberg::FUnknown* context) = 0;
};

}  // namespace morvelt::fw
