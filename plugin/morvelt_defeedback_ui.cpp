// The plug-in's side of the editor: parameter changes the editor follows,
// and the controls the idle routine and the presets update.

#include "controls/saturation_retarget.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/text_control.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt {

void MorveltDeFeedback::UiParameterChanged(int paramIndex, fw::ParamSource /*source*/) {
    if (paramIndex != ToIndex(ParameterIndex::BeefKnob)) return;
    // A state recall may come on the host's loader thread: the controls are
    // then retargeted from the next idle tick.
    if (saturationRetarget.ActNowOrDefer()) RetargetSaturationKnob();
}

void MorveltDeFeedback::RetargetSaturationKnob() { controls::RetargetSaturationKnob(EditorGraphics(), *this); }

namespace {

fw::TextControl* TextWithTag(fw::Graphics* ui, int tag) {
    return ui != nullptr ? dynamic_cast<fw::TextControl*>(ui->GetControlWithTag(tag)) : nullptr;
}

}  // namespace

void MorveltDeFeedback::RebuildEditorControls() {
    if (fw::Graphics* ui = EditorGraphics()) {
        ui->RemoveAllControls();
        if (const LayoutFunc& layout = GetLayoutFunc()) layout(*ui);
        ui->SendAllParameterValues();
        ui->SetAllControlsDirty();
    }
}

void MorveltDeFeedback::RedrawEditorControls() {
    if (fw::Graphics* graphics = EditorGraphics()) graphics->SetAllControlsDirty();
}

bool MorveltDeFeedback::SetEditorText(int tag, std::string_view text) {
    fw::TextControl* control = TextWithTag(EditorGraphics(), tag);
    if (control == nullptr) return false;
    control->SetStr(text);
    return true;
}

bool MorveltDeFeedback::EditorHasText(int tag) { return TextWithTag(EditorGraphics(), tag) != nullptr; }

}  // namespace morvelt
