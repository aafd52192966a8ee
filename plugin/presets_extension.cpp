/*
 * Answers the test host's preset calls by checking the arguments, calling the plug-in object and
 * turning the outcome into a VST3 result code. The calls that take a preset name share Guarded,
 * and the two that return text share CopyOut. Listing goes to the preset store directly, not
 * through the plug-in object.
 */
#include "plugin/presets_extension.h"

#include <cstring>
#include <exception>
#include <string>

#include "plugin/morvelt_defeedback.h"
#include "services/presets/preset_store.h"
#include "services/settings_folder.h"

namespace morvelt {

using namespace Steinberg;

namespace {

// Copies `text` into a buffer of `capacity` bytes, terminated, never cutting
// a UTF-8 sequence; true when it fitted whole.
bool CopyOut(const std::string& text, char* out, int32 capacity) {
    // Needs a capacity of at least 1, which both callers check first; at 0 the unsigned
    // subtraction would wrap to a huge size.
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    // text[n] is the first byte left out. While it is a continuation byte, the cut lies inside a
    // character and moves back to its lead byte. With "aé" (3 bytes) and capacity 3, n starts at 2
    // and drops to 1, so only "a" is copied.
    std::size_t n = text.size() < room ? text.size() : room;
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n == text.size();
}

tresult Result(bool done) { return done ? kResultOk : kResultFalse; }

// The plug-in's operations may allocate; nothing may escape to the host.
template <typename F>
tresult Guarded(const char* name, F&& f) {
    // Checked before the std::string is built, because building one from null is undefined.
    if (name == nullptr) return kInvalidArgument;
    try {
        return Result(f(std::string(name)));
    } catch (const std::exception&) {
        return kInternalError;
    }
}

}  // namespace

tresult PLUGIN_API PresetsExtension::getUserPresetNames(char* utf8, int32 capacity, int32* needed) {
    if (utf8 == nullptr || capacity <= 0) return kInvalidArgument;
    try {
        std::string list;
        for (const PresetEntry& entry : ListUserPresets(kPresetFormat, PresetsFolder())) list += entry.name + "\n";
        // Set before the copy, so a caller that gets kResultFalse knows what size to retry with:
        // the names "A" and "Bc" need 6 bytes.
        if (needed != nullptr) *needed = static_cast<int32>(list.size() + 1);
        return Result(CopyOut(list, utf8, capacity));
    } catch (const std::exception&) {
        utf8[0] = '\0';
        return kInternalError;
    }
}

tresult PLUGIN_API PresetsExtension::saveUserPreset(const char* name) {
    return Guarded(name, [this](const std::string& n) { return plugin_.SaveUserPreset(n); });
}

tresult PLUGIN_API PresetsExtension::loadUserPreset(const char* name) {
    return Guarded(name, [this](const std::string& n) { return plugin_.LoadUserPreset(n); });
}

tresult PLUGIN_API PresetsExtension::deleteUserPreset(const char* name) {
    return Guarded(name, [this](const std::string& n) { return plugin_.DeleteUserPreset(n); });
}

tresult PLUGIN_API PresetsExtension::loadFactoryPreset(const char* name) {
    return Guarded(name, [this](const std::string& n) { return plugin_.LoadFactoryPreset(n); });
}

tresult PLUGIN_API PresetsExtension::getCurrentPreset(char* utf8, int32 capacity, TBool* isFactory,
                                                      TBool* modified) {
    if (utf8 == nullptr || capacity <= 0) return kInvalidArgument;
    // Both flags are filled in even when the name below is cut and the result is kResultFalse.
    if (isFactory != nullptr) *isFactory = plugin_.presetIsFactory;
    if (modified != nullptr) *modified = plugin_.presetModified;
    return Result(CopyOut(plugin_.presetName, utf8, capacity));
}

}  // namespace morvelt
