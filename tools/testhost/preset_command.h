#pragma once
// quelmar-host's preset options: what the editor's preset bar does, through
// the plug-in's private preset interface (plugin_presets.h).
//
//   --load-preset NAME   load the user preset NAME (after --load-state,
//                        before --param)
//   --save-preset NAME   save the settings as the user preset NAME (after
//                        --param)
//   --list-presets       print the user presets' names, one a line (last)
//
// The presets live in the plug-in's per-user folder (on Linux under
// $XDG_DATA_HOME, else ~/.local/share). With only the module given, the tool
// does the preset work (and --save-state) and renders nothing.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "plugin_instance.h"

namespace morvelt::testhost {

struct PresetOptions {
    bool list = false;
    std::optional<std::string> save;
    std::optional<std::string> load;
    bool Any() const { return list || save || load; }
};

// The usage lines of the preset options.
std::string PresetUsage();

// Takes args[i] (and its value) when it is a preset option: 1 when taken (i
// then at its last argument), 0 when it is none, -1 with `error` when it is
// malformed.
int ParsePresetOption(const std::vector<std::string>& args, std::size_t& i, PresetOptions& options, std::string& error);

// --load-preset; false (explained on err) when the plug-in offers no presets
// or loaded nothing.
bool RunPresetLoad(const PluginInstance& instance, const PresetOptions& options, std::ostream& out, std::ostream& err);
// --save-preset, then --list-presets; false (explained on err) on a failure.
bool RunPresetSaveAndList(const PluginInstance& instance, const PresetOptions& options, std::ostream& out,
                          std::ostream& err);

}  // namespace morvelt::testhost
