/*
 * Loads a VST3 library, runs its entry function, fetches its factory and reads the factory's
 * descriptions. The constructor stops at the first failing step and leaves the reason in error_;
 * without a factory, the queries give empty results. The destructor works in the opposite order
 * and copes with any stage reached. Objects made by the factory must be gone before that, because
 * their code lives in the library being unloaded.
 */
#include "plugin_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <filesystem>

#include "host_object.h"
#include "text.h"

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();

#if defined(_WIN32)
constexpr const char* kArchitectureFolder = "x86_64-win";
constexpr const char* kLibrarySuffix = ".vst3";
constexpr const char* kEntryName = "InitDll";
constexpr const char* kExitName = "ExitDll";
#else
constexpr const char* kArchitectureFolder = "x86_64-linux";
constexpr const char* kLibrarySuffix = ".so";
constexpr const char* kEntryName = "ModuleEntry";
constexpr const char* kExitName = "ModuleExit";
#endif

void* OpenLibrary(const std::string& path, std::string& why) {
#if defined(_WIN32)
    // Reads the bytes as UTF-8, so that the wide call gets names outside the system code page
    // right.
    const std::filesystem::path wide(std::u8string(path.begin(), path.end()));
    HMODULE module = LoadLibraryW(wide.c_str());
    if (!module) why = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW makes an unresolved function fail here with a message instead of at a later call
    // into the plug-in. RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded
    // afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        why = text ? text : "unknown error";
    }
    return handle;
#endif
}

void CloseLibrary(void* handle) {
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

}  // namespace

std::string PluginModule::ResolveLibraryPath(const std::string& path) {
    namespace fs = std::filesystem;
    // With ec, is_directory answers false on an error rather than throwing, so a missing path goes
    // through unchanged and the loader reports it.
    std::error_code ec;
    fs::path p(path);
    if (fs::is_directory(p, ec)) {
        fs::path bundle = p;
        // A trailing slash leaves the path without a file name, and stem() would be empty. On
        // Linux "/p/Gain.vst3/" becomes "/p/Gain.vst3" and then
        // "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
        if (!bundle.has_filename()) bundle = bundle.parent_path();
        return (bundle / "Contents" / kArchitectureFolder / (bundle.stem().string() + kLibrarySuffix)).string();
    }
    return path;
}

PluginModule::PluginModule(const std::string& path) {
    libraryPath_ = ResolveLibraryPath(path);
    std::string why;
    handle_ = OpenLibrary(libraryPath_, why);
    if (!handle_) {
        error_ = "cannot load " + libraryPath_ + ": " + why;
        return;
    }
#if defined(_WIN32)
    // A library without the entry function is accepted. One whose entry function returns false is
    // not, and entered_ is not set, so that the exit function is not called for it.
    if (auto entry = reinterpret_cast<InitDllProc>(Symbol(kEntryName))) {
        if (!entry()) {
            error_ = std::string(kEntryName) + " of " + libraryPath_ + " failed";
            return;
        }
        entered_ = true;
    }
#else
    if (auto entry = reinterpret_cast<ModuleEntryProc>(Symbol(kEntryName))) {
        // ModuleEntry takes the handle from dlopen, unlike InitDll, which takes nothing.
        if (!entry(handle_)) {
            error_ = std::string(kEntryName) + " of " + libraryPath_ + " failed";
            return;
        }
        entered_ = true;
    }
#endif
    auto getFactory = reinterpret_cast<GetFactoryProc>(Symbol("GetPluginFactory"));
    if (!getFactory) {
        error_ = libraryPath_ + " exports no GetPluginFactory";
        return;
    }
    factory_ = getFactory();
    if (!factory_) error_ = "GetPluginFactory of " + libraryPath_ + " returned null";
}

PluginModule::~PluginModule() {
    // Needs the factory, so it comes before the release; the exit function and unloading follow
    // once the factory has been given up.
    if (gaveContext_) SetHostContext(nullptr);
    if (factory_) factory_->release();
    factory_ = nullptr;
    if (entered_) {
        if (auto exitProc = reinterpret_cast<ModuleExitProc>(Symbol(kExitName))) exitProc();
    }
    if (handle_) CloseLibrary(handle_);
}

void* PluginModule::Symbol(const char* name) const {
    if (!handle_) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

FactoryInfo PluginModule::Info() const {
    FactoryInfo out;
    if (!factory_) return out;
    PFactoryInfo info;
    if (factory_->getFactoryInfo(&info) != kResultOk) return out;
    out.vendor = FieldText(info.vendor, sizeof info.vendor);
    out.url = FieldText(info.url, sizeof info.url);
    out.email = FieldText(info.email, sizeof info.email);
    out.flags = info.flags;
    return out;
}

std::vector<ClassInfo> PluginModule::Classes() const {
    std::vector<ClassInfo> out;
    if (!factory_) return out;
    // Null for a factory without IPluginFactory2; each class then goes through getClassInfo, as
    // does a single class for which getClassInfo2 fails.
    IPluginFactory2* f2 = QueryInterfaceOf<IPluginFactory2>(factory_);
    const int32 count = factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassInfo c;
        PClassInfo2 info2;
        if (f2 && f2->getClassInfo2(i, &info2) == kResultOk) {
            std::memcpy(c.classId.data(), info2.cid, 16);
            c.cardinality = info2.cardinality;
            c.category = FieldText(info2.category, sizeof info2.category);
            c.name = FieldText(info2.name, sizeof info2.name);
            c.classFlags = info2.classFlags;
            c.subCategories = FieldText(info2.subCategories, sizeof info2.subCategories);
            c.vendor = FieldText(info2.vendor, sizeof info2.vendor);
            c.version = FieldText(info2.version, sizeof info2.version);
            c.sdkVersion = FieldText(info2.sdkVersion, sizeof info2.sdkVersion);
            c.hasInfo2 = true;
        } else {
            PClassInfo info;
            if (factory_->getClassInfo(i, &info) != kResultOk) continue;
            std::memcpy(c.classId.data(), info.cid, 16);
            c.cardinality = info.cardinality;
            c.category = FieldText(info.category, sizeof info.category);
            c.name = FieldText(info.name, sizeof info.name);
        }
        out.push_back(c);
    }
    if (f2) f2->release();
    return out;
}

const ClassInfo* PluginModule::FindClass(const std::vector<ClassInfo>& classes, const std::string& category) const {
    // The result points into the caller's vector and is valid only as long as that vector is
    // neither changed nor destroyed.
    for (const ClassInfo& c : classes)
        if (c.category == category) return &c;
    return nullptr;
}

bool PluginModule::SetHostContext(FUnknown* context) {
    IPluginFactory3* f3 = QueryInterfaceOf<IPluginFactory3>(factory_);
    if (!f3) return false;
    const bool ok = f3->setHostContext(context) == kResultOk;
    f3->release();
    // True only after a non-null context was accepted, which tells the destructor to take it back.
    gaveContext_ = context != nullptr && ok;
    return ok;
}

}  // namespace morvelt::testhost
