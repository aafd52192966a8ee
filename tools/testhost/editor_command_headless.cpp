// quelmar-host --editor where the host has no editor window (Windows, for
// now): the option is refused with a reason.

#include "editor_command.h"

#include <ostream>

namespace morvelt::testhost {

int RunEditor(PluginInstance& /*instance*/, const RenderOptions& /*options*/, const AudioBuffer* /*play*/,
              std::ostream& /*out*/, std::ostream& err) {
    err << "quelmar-host: --editor: this build of the host has no editor window\n";
    return 1;
}

}  // namespace morvelt::testhost
