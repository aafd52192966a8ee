#pragma once

#include <atomic>
#include <string>

#include "framework/vst3/com_object.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace morvelt::fw {

// What a module's factory offers: the maker's details and its one class.
struct FactoryDescription {
    using CreateFunc = Steinberg::FUnknown* (*)(void* context);

    std::string vendor;
    std::string url;
    std::string email;
    Steinberg::int32 flags = Steinberg::PFactoryInfo::kUnicode;

    Steinberg::TUID classId = {};
    Steinberg::int32 cardinality = Steinberg::PClassInfo::kManyInstances;
    std::string category;
    std::string name;
    Steinberg::uint32 classFlags = 0;
    std::string subCategories;
    std::string classVendor;  // empty: hosts take the factory's vendor
    std::string version;
    std::string sdkVersion;

    // Makes a new instance with one reference owned by the caller, or
    // returns null. May throw; the factory catches everything.
    CreateFunc create = nullptr;
    void* createContext = nullptr;
};

// The module's plug-in factory (IPluginFactory3: class info in ASCII and
// UTF-16, and the host context, whose run loop drives the instances' idle
// timers).
//
// There is at most one factory at a time. GetOrCreate hands out the current
// one with an added reference, or builds a new one when there is none (the
// first call, or after the host released the last reference); it is safe to
// call from several threads at once. Every entry point catches all
// exceptions.
class Vst3Factory final : public Steinberg::IPluginFactory3 {
public:
    // `description` must outlive the factory (keep it in a static).
    static Steinberg::IPluginFactory* GetOrCreate(const FactoryDescription& description);

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                      Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    explicit Vst3Factory(const FactoryDescription& description) : description_(description) {}
    ~Vst3Factory();
    friend class ReferenceCount;
    // Adds a reference unless the count already reached 0 (the factory is
    // being destroyed).
    bool TryAddRef() noexcept;

    const FactoryDescription& description_;
    ReferenceCount refCount_;
};

// The context the host last gave the module's factory, with a reference the
// caller must release; null when none. UI thread.
Steinberg::FUnknown* ModuleHostContext();
// Drops the module's reference to the host context (module unload).
void ReleaseModuleHostContext();

}  // namespace morvelt::fw
