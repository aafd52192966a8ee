#pragma once

#include "framework/graphics/control.h"
#include "framework/graphics/svg.h"

namespace morvelt::fw {

// Draws an SVG scaled to fit its rectangle (centred, aspect kept).
// Read-only: it ignores the mouse.
class SvgControl : public Control {
public:
    SvgControl(const Rect& bounds, const Svg& svg);

    void Draw(Canvas& canvas) override;
    const Svg& GetSvg() const noexcept { return svg_; }

private:
    Svg svg_;
};

}  // namespace morvelt::fw
