// The module's entry points: the only symbols the shared library exports.
#include <atomic>

#include "framework/vst3/vst3_factory.h"
#include "plugin/plugin_factory.h"

#if defined(_WIN32)
#define QUELMAR_EXPORT extern "C" __declspec(dllexport)
#else
#define QUELMAR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
// Entries minus exits. Two entries need two exits: the count runs 1, 2, 1, 0, and only the last
// step releases the host context.
std::atomic<int> gModuleEntries{0};
}

QUELMAR_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return morvelt::QuelmarPluginFactory(); }

#if defined(_WIN32)
QUELMAR_EXPORT bool InitDll() {
    ++gModuleEntries;
    return true;
}
QUELMAR_EXPORT bool ExitDll() {
    const int left = --gModuleEntries;
    if (left < 0) {
        gModuleEntries = 0;
        return false;  // an exit without an entry
    }
    if (left == 0) morvelt::fw::ReleaseModuleHostContext();
    return true;
}
#else
QUELMAR_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) {
    ++gModuleEntries;
    return true;
}
QUELMAR_EXPORT bool ModuleExit() {
    const int left = --gModuleEntries;
    if (left < 0) {
        gModuleEntries = 0;
        return false;  // an exit without an entry
    }
    if (left == 0) morvelt::fw::ReleaseModuleHostContext();
    return true;
}
#endif
