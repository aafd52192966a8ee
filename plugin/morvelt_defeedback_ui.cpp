// The plug-in's side of the editor: parameter changes the editor follows.

#include "controls/saturation_retarget.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

void MorveltDeFeedback::UiParameterChanged(int paramIndex, fw::ParamSource /*source*/) {
    if (paramIndex != ToIndex(ParameterIndex::BeefKnob)) return;
    // A state recall may come on the host's loader thread: the controls are
    // then retargeted from the next idle tick.
    if (saturationRetarget.ActNowOrDefer()) RetargetSaturationKnob();
}

void MorveltDeFeedback::RetargetSaturationKnob() { controls::RetargetSaturationKnob(EditorGraphics(), *this); }

}  // namespace morvelt
