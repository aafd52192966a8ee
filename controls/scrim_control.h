#pragma once

#include "framework/graphics/control.h"

namespace morvelt::controls {

// The dark cover drawn over the editor while "Soft Bypass" is on (value
// above 0.5). It ignores the mouse, so the controls under it stay usable.
class ScrimControl : public fw::Control {
public:
    ScrimControl(const fw::Rect& bounds, int paramIdx, const fw::Color& color);

    void Draw(fw::Canvas& canvas) override;

private:
    fw::Color color_;
};

}  // namespace morvelt::controls
