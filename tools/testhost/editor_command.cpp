#include "editor_command.h"

#include <ostream>
#include <string>

#include "editor_window.h"
#include "run_loop.h"

namespace morvelt::testhost {

namespace {

// How long the editor runs before a screenshot: a few dozen frames, the
// first idle ticks and any resize the editor asks for.
constexpr int kSettleMs = 500;

}  // namespace

int RunEditor(PluginInstance& instance, const RenderOptions& o, std::ostream& out, std::ostream& err) {
  PollRunLoop loop;
  EditorWindow window(instance.Controller(), loop);
  window.SetContentScale(o.contentScale);
  std::string error;
  if (!window.Open(&error)) {
    err << error << "\n";
    return 1;
  }
  if (o.editorWidth > 0 && o.editorHeight > 0) window.ProposeSize(o.editorWidth, o.editorHeight);
  if (!o.screenshot.empty()) {
    loop.RunFor(kSettleMs);
    if (!window.Screenshot(o.screenshot, &error)) {
      err << error << "\n";
      return 1;
    }
    if (!o.quiet) out << "screenshot " << o.screenshot << " (" << window.Width() << " x " << window.Height() << ")\n";
    window.Close();
    return 0;
  }
  if (!o.quiet) {
    out << "editor    " << window.Width() << " x " << window.Height() << "; close its window to quit\n"
        << std::flush;
  }
  while (window.IsOpen() && !window.CloseRequested()) loop.RunOnce(50);
  window.Close();
  return 0;
}

}  // namespace morvelt::testhost
