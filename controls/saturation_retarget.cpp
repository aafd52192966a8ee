/*
 * Switches two controls between two parameters according to a third, reading the target's value
 * once so that both controls receive the same number.
 */
#include "controls/saturation_retarget.h"

#include <cmath>

#include "controls/control_tags.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::controls {
namespace {

constexpr int kSaturation = 14;
constexpr int kTopSaturation = 18;
constexpr int kBeefKnob = 21;

}  // namespace

void RetargetSaturationKnob(fw::Graphics* ui, const fw::EditorDelegate& params) {
    if (!ui) return;
    // Truncation goes towards zero: 1.9 still counts as 1, while 0.9 and 2.0 select kSaturation.
    const int target = static_cast<int>(std::trunc(params.ParamValue(kBeefKnob))) == 1 ? kTopSaturation : kSaturation;
    const double v = params.ParamNormalized(target);
    for (int tag : {ControlTag::SaturationKnob, ControlTag::SaturationCaption}) {
        if (fw::Control* c = ui->GetControlWithTag(tag)) {
            // The slot is rebound first, so the value set next belongs to the new parameter.
            ui->RebindParam(*c, target, 0);
            c->SetValueFromDelegate(v, 0);
            c->SetDirty(false);
        }
    }
}

}  // namespace morvelt::controls
