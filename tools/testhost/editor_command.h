#pragma once
// quelmar-host --editor: the plug-in's editor in a window of the host's own.

#include <iosfwd>

#include "audio_buffer.h"
#include "command_line.h"
#include "plugin_instance.h"

namespace morvelt::testhost {

// Opens the editor of `instance` (set up as the options say) on the display
// named by DISPLAY and runs the host's loop until the window is closed, or,
// with a screenshot file, until the editor has drawn; then saves the
// screenshot and closes. With `play`, the instance processes it in a loop,
// in real time, on an audio thread of its own while the editor is open (and
// a screenshot waits for 2 s of it). Returns the process exit code.
int RunEditor(PluginInstance& instance, const RenderOptions& options, const AudioBuffer* play, std::ostream& out,
              std::ostream& err);

}  // namespace morvelt::testhost
