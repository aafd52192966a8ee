/*
 * Turns preset options into calls on a plug-in instance. ParsePresetOption fills a PresetOptions
 * one argument at a time; RunPresetLoad and RunPresetSaveAndList act on it separately, which lets
 * a caller change parameters between the two. Successes are reported on out, and failures on err
 * with a false return.
 */
#include "preset_command.h"

#include <ostream>

#include "plugin_presets.h"

namespace morvelt::testhost {

namespace {

bool Offered(const PluginInstance& instance, std::ostream& err) {
    if (HasPresets(instance)) return true;
    err << "the plug-in offers no presets to this host\n";
    return false;
}

}  // namespace

std::string PresetUsage() {
    return "  --load-preset NAME   load the user preset NAME (after --load-state, before --param)\n"
           "  --save-preset NAME   save the settings as the user preset NAME (after --param)\n"
           "  --list-presets       print the user presets' names, one a line\n"
           "                       (with the module alone: no render; --save-state still applies)\n";
}

// For "--save-preset" "Voice" at i = 0 it stores Voice, leaves i at 1 and returns 1. A return of 0
// or -1 leaves i and the options untouched. An option given twice keeps the later name.
int ParsePresetOption(const std::vector<std::string>& args, std::size_t& i, PresetOptions& o, std::string& error) {
    const std::string& a = args[i];
    if (a == "--list-presets") {
        o.list = true;
        return 1;
    }
    if (a != "--save-preset" && a != "--load-preset") return 0;
    if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return -1;
    }
    (a == "--save-preset" ? o.save : o.load) = args[++i];
    return 1;
}

bool RunPresetLoad(const PluginInstance& instance, const PresetOptions& o, std::ostream& out, std::ostream& err) {
    // Tested before the interface is, so a plug-in without presets passes when no load was asked
    // for.
    if (!o.load) return true;
    if (!Offered(instance, err)) return false;
    if (!LoadUserPreset(instance, *o.load)) {
        err << "no user preset \"" << *o.load << "\" could be loaded\n";
        return false;
    }
    out << "preset    loaded \"" << *o.load << "\"\n";
    return true;
}

bool RunPresetSaveAndList(const PluginInstance& instance, const PresetOptions& o, std::ostream& out,
                          std::ostream& err) {
    if (!o.save && !o.list) return true;
    if (!Offered(instance, err)) return false;
    // Saving comes before listing so that the list can include the new name; a failed save skips
    // the list.
    if (o.save) {
        if (!SaveUserPreset(instance, *o.save)) {
            err << "the preset \"" << *o.save << "\" could not be saved\n";
            return false;
        }
        out << "preset    saved \"" << *o.save << "\"\n";
    }
    if (o.list) {
        const auto names = QueryUserPresetNames(instance);
        if (!names) {
            err << "the plug-in did not list its presets\n";
            return false;
        }
        // An empty list prints nothing and still succeeds.
        for (const std::string& name : *names) out << "user      " << name << "\n";
    }
    return true;
}

}  // namespace morvelt::testhost
