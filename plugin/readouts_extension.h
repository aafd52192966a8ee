#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "plugin/audio_readouts.h"
#include "plugin/quelmar_readouts_interface.h"

namespace morvelt {

// The component's answer to IQuelmarReadouts (plugin/quelmar_readouts_interface.h):
// a view of one instance's readouts, channel mode and model status. A member
// of the plug-in object, so it lives as long as the component; its
// references count on the component that handed it out.
class ReadoutsExtension final : public IQuelmarReadouts {
public:
    ReadoutsExtension(const AudioReadouts& readouts, const std::atomic<std::int32_t>& channelMode,
                      const std::string& modelStatus) noexcept
        : readouts_(readouts), channelMode_(channelMode), modelStatus_(modelStatus) {}
    ReadoutsExtension(const ReadoutsExtension&) = delete;
    ReadoutsExtension& operator=(const ReadoutsExtension&) = delete;

    // This object for kQuelmarReadoutsIid (counting on `owner` from now on),
    // else null.
    void* Query(const Steinberg::TUID iid, Steinberg::FUnknown* owner) noexcept;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getReadouts(QuelmarReadoutsSnapshot* out) override;
    Steinberg::tresult PLUGIN_API getModelStatus(char* utf8, Steinberg::int32 capacity) override;

private:
    const AudioReadouts& readouts_;
    const std::atomic<std::int32_t>& channelMode_;
    // Written once while the instance is constructed, read-only afterwards.
    const std::string& modelStatus_;
    std::atomic<Steinberg::FUnknown*> owner_{nullptr};
};

}  // namespace morvelt
