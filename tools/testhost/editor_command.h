#pragma once
// quelmar-host --editor: the plug-in's editor in a window of the host's own.

#include <iosfwd>

#include "command_line.h"
#include "plugin_instance.h"

namespace morvelt::testhost {

// Opens the editor of `instance` (set up as the options say) on the display
// named by DISPLAY and runs the host's loop until the window is closed, or,
// with a screenshot file, until the editor has drawn; then saves the
// screenshot and closes. Returns the process exit code.
int RunEditor(PluginInstance& instance, const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace morvelt::testhost
