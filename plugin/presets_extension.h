#pragma once


#include "plugin/private_extension.h"
#include "plugin/quelmar_presets_interface.h"

namespace morvelt {

class MorveltDeFeedback;

// The component's answer to IQuelmarPresets (plugin/quelmar_presets_interface.h):
// the plug-in's preset operations for our own test host. A member of the
// plug-in object, so it lives as long as the component; its references
// count on the component that handed it out.
class PresetsExtension final : public PrivateExtension<IQuelmarPresets, kQuelmarPresetsIid> {
public:
    explicit PresetsExtension(MorveltDeFeedback& plugin) noexcept : plugin_(plugin) {}

    Steinberg::tresult PLUGIN_API getUserPresetNames(char* utf8, Steinberg::int32 capacity,
                                                     Steinberg::int32* needed) override;
    Steinberg::tresult PLUGIN_API saveUserPreset(const char* name) override;
    Steinberg::tresult PLUGIN_API loadUserPreset(const char* name) override;
    Steinberg::tresult PLUGIN_API deleteUserPreset(const char* name) override;
    Steinberg::tresult PLUGIN_API loadFactoryPreset(const char* name) override;
    Steinberg::tresult PLUGIN_API getCurrentPreset(char* utf8, Steinberg::int32 capacity, Steinberg::TBool* isFactory,
                                                   Steinberg::TBool* modified) override;

private:
    MorveltDeFeedback& plugin_;
};

}  // namespace morvelt
