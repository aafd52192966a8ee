/*
 * Switches two controls between two parameters according to a third one, then copies the chosen
 * parameter's normalized value into both so that what they show matches the new binding.
 */
#include "controls/saturation_retarget.h"

#include <cmath>

#include "controls/control_tags.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"
#include "plugin/parameter_index.h"

namespace morvelt::controls {
namespace {

constexpr int kSaturation = ToIndex(ParameterIndex::Saturation);
constexpr int kTopSaturation = ToIndex(ParameterIndex::TopSaturation);
constexpr int kBeefKnob = ToIndex(ParameterIndex::BeefKnob);

}  // namespace

void RetargetSaturationKnob(fw::Graphics* ui, const fw::EditorDelegate& params) {
    if (!ui) return;
    // Truncation, not rounding: 0.9 gives 0 and picks Saturation, while 1.0 and 1.7 give 1 and
    // pick Top Saturation.
    const int target = static_cast<int>(std::trunc(params.ParamValue(kBeefKnob))) == 1 ? kTopSaturation : kSaturation;
    const double v = params.ParamNormalized(target);
    for (int tag : {ControlTag::SaturationKnob, ControlTag::SaturationCaption}) {
        if (fw::Control* c = ui->GetControlWithTag(tag)) {
            ui->RebindParam(*c, target, 0);
            c->SetValueFromDelegate(v, 0);
            c->SetDirty(false);
        }
    }
}

}  // namespace morvelt::controls
