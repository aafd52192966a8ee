// The plug-in's editor side where the build has no editor (Windows, for
// now): no hooks are installed, so the wrapper offers no view, and the
// parameter changes an editor would follow have nothing to update.

#include "plugin/editor_layout.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

void InstallEditorHooks(MorveltDeFeedback& /*plugin*/) {}

void MorveltDeFeedback::UiParameterChanged(int /*paramIndex*/, fw::ParamSource /*source*/) {}

void MorveltDeFeedback::RetargetSaturationKnob() {}

void MorveltDeFeedback::RebuildEditorControls() {}

void MorveltDeFeedback::RedrawEditorControls() {}

bool MorveltDeFeedback::SetEditorText(int /*tag*/, std::string_view /*text*/) { return false; }

bool MorveltDeFeedback::EditorHasText(int /*tag*/) { return false; }

}  // namespace morvelt
