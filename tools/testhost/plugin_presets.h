#pragma once
// A Quelmar instance's presets, through the plug-in's private IQuelmarPresets
// interface (plugin/quelmar_presets_interface.h): what the editor's preset bar
// does, without a window. Other plug-ins do not offer it: the calls then
// answer nothing (or false).

#include <optional>
#include <string>
#include <vector>

#include "plugin_instance.h"

namespace morvelt::testhost {

struct CurrentPreset {
    std::string name;  // empty: none
    bool isFactory = false;
    bool modified = false;
};

// True when the instance offers the interface.
bool HasPresets(const PluginInstance& instance);
// The user presets' names, in the plug-in's list order.
std::optional<std::vector<std::string>> QueryUserPresetNames(const PluginInstance& instance);
// Each true when the plug-in did it (saved, loaded, deleted).
bool SaveUserPreset(const PluginInstance& instance, const std::string& name);
bool LoadUserPreset(const PluginInstance& instance, const std::string& name);
bool DeleteUserPreset(const PluginInstance& instance, const std::string& name);
bool LoadFactoryPreset(const PluginInstance& instance, const std::string& name);
std::optional<CurrentPreset> QueryCurrentPreset(const PluginInstance& instance);

}  // namespace morvelt::testhost
