#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "plugin/audio_readouts.h"
#include "plugin/private_extension.h"
#include "plugin/quelmar_readouts_interface.h"

namespace morvelt {

// The component's answer to IQuelmarReadouts (plugin/quelmar_readouts_interface.h):
// a view of one instance's readouts, channel mode and model status. A member
// of the plug-in object, so it lives as long as the component; its
// references count on the component that handed it out.
class ReadoutsExtension final : public PrivateExtension<IQuelmarReadouts, kQuelmarReadoutsIid> {
public:
    ReadoutsExtension(const AudioReadouts& readouts, const std::atomic<std::int32_t>& channelMode,
                      const std::string& modelStatus) noexcept
        : readouts_(readouts), channelMode_(channelMode), modelStatus_(modelStatus) {}

    Steinberg::tresult PLUGIN_API getReadouts(QuelmarReadoutsSnapshot* out) override;
    Steinberg::tresult PLUGIN_API getModelStatus(char* utf8, Steinberg::int32 capacity) override;

private:
    const AudioReadouts& readouts_;
    const std::atomic<std::int32_t>& channelMode_;
    // Written once while the instance is constructed, read-only afterwards.
    const std::string& modelStatus_;
};

}  // namespace morvelt
