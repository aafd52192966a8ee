/*
 * Each function queries the instance's component for the preset interface, makes its request and
 * drops the reference on return, so nothing is kept between calls. An instance without a component
 * or the interface gives false or nullopt before any preset call is made. Text answers arrive in a
 * zero-filled buffer that is cut at its first NUL and, for the name list, split at newlines.
 */
#include "plugin_presets.h"

#include "plugin/quelmar_presets_interface.h"

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

// The instance's IQuelmarPresets with a reference the holder releases.
class PresetsRef {
public:
    explicit PresetsRef(const PluginInstance& instance) {
        void* obj = nullptr;
        // queryInterface hands back a counted reference, which the destructor releases. When it
        // fails, iface_ stays null and the bool test keeps callers away from operator->.
        if (instance.Component() != nullptr &&
            instance.Component()->queryInterface(kQuelmarPresetsIid, &obj) == kResultOk)
            iface_ = static_cast<IQuelmarPresets*>(obj);
    }
    ~PresetsRef() {
        if (iface_ != nullptr) iface_->release();
    }
    // A copy would release the same reference twice.
    PresetsRef(const PresetsRef&) = delete;
    PresetsRef& operator=(const PresetsRef&) = delete;
    IQuelmarPresets* operator->() const { return iface_; }
    explicit operator bool() const { return iface_ != nullptr; }

private:
    IQuelmarPresets* iface_ = nullptr;
};

}  // namespace

bool HasPresets(const PluginInstance& instance) { return static_cast<bool>(PresetsRef(instance)); }

std::optional<std::vector<std::string>> QueryUserPresetNames(const PluginInstance& instance) {
    PresetsRef presets(instance);
    if (!presets) return std::nullopt;
    std::string text(1024, '\0');
    int32 needed = 0;
    tresult r = presets->getUserPresetNames(text.data(), static_cast<int32>(text.size()), &needed);
    // A larger needed count earns one retry at that size: 3000 against 1024 grows the buffer to
    // 3000. A second refusal gives nullopt.
    if (r == kResultFalse && needed > static_cast<int32>(text.size())) {
        text.assign(static_cast<std::size_t>(needed), '\0');
        r = presets->getUserPresetNames(text.data(), static_cast<int32>(text.size()), &needed);
    }
    if (r != kResultOk) return std::nullopt;
    text.resize(text.find('\0'));
    std::vector<std::string> names;
    // A name counts only with its newline: "A\nB\n" gives A and B, and a tail without one is
    // dropped. Empty text gives an empty list, not nullopt.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool SaveUserPreset(const PluginInstance& instance, const std::string& name) {
    PresetsRef presets(instance);
    return presets && presets->saveUserPreset(name.c_str()) == kResultOk;
}

bool LoadUserPreset(const PluginInstance& instance, const std::string& name) {
    PresetsRef presets(instance);
    return presets && presets->loadUserPreset(name.c_str()) == kResultOk;
}

bool DeleteUserPreset(const PluginInstance& instance, const std::string& name) {
    PresetsRef presets(instance);
    return presets && presets->deleteUserPreset(name.c_str()) == kResultOk;
}

bool LoadFactoryPreset(const PluginInstance& instance, const std::string& name) {
    PresetsRef presets(instance);
    return presets && presets->loadFactoryPreset(name.c_str()) == kResultOk;
}

std::optional<CurrentPreset> QueryCurrentPreset(const PluginInstance& instance) {
    PresetsRef presets(instance);
    if (!presets) return std::nullopt;
    std::string text(1024, '\0');
    TBool factory = 0;
    TBool modified = 0;
    // Only kInvalidArgument counts as failure. After any other result the buffer is read as it
    // stands, so an untouched one yields the empty name.
    if (presets->getCurrentPreset(text.data(), static_cast<int32>(text.size()), &factory, &modified) ==
        kInvalidArgument)
        return std::nullopt;
    text.resize(text.find('\0'));
    return CurrentPreset{text, factory != 0, modified != 0};
}

}  // namespace morvelt::testhost
