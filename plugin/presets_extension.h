#pragma once

#include <atomic>

#include "plugin/quelmar_presets_interface.h"

namespace morvelt {

class MorveltDeFeedback;

// The component's answer to IQuelmarPresets (plugin/quelmar_presets_interface.h):
// the plug-in's preset operations for our own test host. A member of the
// plug-in object, so it lives as long as the component; its references
// count on the component that handed it out.
class PresetsExtension final : public IQuelmarPresets {
public:
    explicit PresetsExtension(MorveltDeFeedback& plugin) noexcept : plugin_(plugin) {}
    PresetsExtension(const PresetsExtension&) = delete;
    PresetsExtension& operator=(const PresetsExtension&) = delete;

    // This object for kQuelmarPresetsIid (counting on `owner` from now on),
    // else null.
    void* Query(const Steinberg::TUID iid, Steinberg::FUnknown* owner) noexcept;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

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
    std::atomic<Steinberg::FUnknown*> owner_{nullptr};
};

}  // namespace morvelt
