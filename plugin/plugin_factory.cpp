/*
 * Describes the plug-in to a VST3 host and builds its instances. The description is assembled on
 * first request, kept for the life of the module and handed to the framework's factory. It carries
 * the class identifier and a pointer to CreatePluginInstance, which constructs the processor and
 * wraps it in the framework's VST3 object.
 */
#include "plugin/plugin_factory.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "framework/plugin_config.h"
#include "framework/vst3/vst3_plugin.h"
#include "plugin/morvelt_defeedback.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "services/updates/update_check.h"

namespace morvelt {

namespace {

constexpr const char* kMakerEmail = "";

fw::FactoryDescription MakeDescription() {
    fw::FactoryDescription d;
    d.vendor = kVendorName;
    d.url = std::string("https://") + updates::MakerWebHost;  // the maker's web site
    d.email = kMakerEmail;
    d.flags = Steinberg::PFactoryInfo::kUnicode;
    // A TUID is a plain char array, which cannot be assigned, so its 16 bytes are copied.
    std::memcpy(d.classId, PluginClassId(), sizeof(Steinberg::TUID));
    d.cardinality = Steinberg::PClassInfo::kManyInstances;
    d.category = kVstAudioEffectClass;  // "Audio Module Class"
    d.name = kProductName;
    d.classFlags = Steinberg::Vst::kSimpleModeSupported;
    d.subCategories = "Fx|Dynamics";
    d.classVendor = "";
    d.version = fw::VersionString(kVendorVersion);
    d.sdkVersion = "VST 3.8.1";
    d.create = &CreatePluginInstance;
    d.createContext = nullptr;
    return d;
}

}  // namespace

const Steinberg::TUID& PluginClassId() {
    // The returned reference points at the bytes inside this FUID, so the object has to be static
    // to outlive the call.
    static const Steinberg::FUID id(kPluginClassIdWords[0], kPluginClassIdWords[1], kPluginClassIdWords[2],
                                    kPluginClassIdWords[3]);
    return id;
}

const fw::FactoryDescription& QuelmarFactoryDescription() {
    static const fw::FactoryDescription description = MakeDescription();
    return description;
}

Steinberg::FUnknown* CreatePluginInstance(void* /*context*/) {
    // Construction draws the instance number and reads per-user files, so
    // instances are built one at a time.
    static std::mutex creationLock;
    // The lock guard sits inside the try, so a constructor that throws still frees the lock before
    // null is returned.
    try {
        std::lock_guard<std::mutex> lock(creationLock);
        auto plugin = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
        auto* instance = new fw::Vst3Plugin(std::move(plugin));
        // An object with several VST3 interfaces has several FUnknown bases, so the conversion
        // names one of them as its route.
        return static_cast<Steinberg::Vst::IAudioProcessor*>(instance);
    } catch (...) {
        return nullptr;
    }
}

Steinberg::IPluginFactory* QuelmarPluginFactory() { return fw::Vst3Factory::GetOrCreate(QuelmarFactoryDescription()); }

}  // namespace morvelt
