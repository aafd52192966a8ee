#pragma once
// A VST3 module loaded the way a DAW loads it: on Linux dlopen the shared
// object inside the bundle and call ModuleEntry (when exported), on Windows
// LoadLibraryW the DLL and call InitDll; then GetPluginFactory. Nothing of
// the plug-in is linked into the host.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace morvelt::testhost {

// One class of the factory, as PClassInfo2 (and PClassInfoW when offered).
struct ClassInfo {
    std::array<std::uint8_t, 16> classId{};
    std::int32_t cardinality = 0;
    std::string category;
    std::string name;
    std::uint32_t classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    bool hasInfo2 = false;  // the factory answered getClassInfo2
};

struct FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    std::int32_t flags = 0;
};

class PluginModule {
public:
    // Loads `path`: either a .vst3 bundle folder (the library is taken from
    // Contents/x86_64-linux/<bundle name>.so, on Windows
    // Contents/x86_64-win/<bundle name>.vst3) or the library itself.
    // On failure Loaded() is false and Error() says why.
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool Loaded() const { return factory_ != nullptr; }
    const std::string& Error() const { return error_; }
    const std::string& LibraryPath() const { return libraryPath_; }

    // The factory (owned by this module object; not add-ref'ed for the caller).
    Steinberg::IPluginFactory* Factory() const { return factory_; }
    // Raw symbol lookup in the loaded shared object.
    void* Symbol(const char* name) const;

    FactoryInfo Info() const;
    std::vector<ClassInfo> Classes() const;
    // The first class of the given category ("Audio Module Class"), or null.
    const ClassInfo* FindClass(const std::vector<ClassInfo>& classes, const std::string& category) const;

    // Passes a context to IPluginFactory3::setHostContext; false when the
    // factory is not an IPluginFactory3 or refused it. The factory may keep
    // the context as long as the module stays loaded, and a module loaded
    // twice in one process shares its factory: the destructor therefore hands
    // the factory null again, so the context must outlive this object.
    bool SetHostContext(Steinberg::FUnknown* context);

    static std::string ResolveLibraryPath(const std::string& path);

private:
    void* handle_ = nullptr;
    bool entered_ = false;
    bool gaveContext_ = false;
    Steinberg::IPluginFactory* factory_ = nullptr;
    std::string libraryPath_;
    std::string error_;
};

}  // namespace morvelt::testhost
