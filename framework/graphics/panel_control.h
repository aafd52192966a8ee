#pragma once

#include "framework/graphics/control.h"

namespace morvelt::fw {

// A solid rectangle, optionally outlined. Read-only: it ignores the mouse,
// so a control beneath it keeps its clicks.
class PanelControl : public Control {
public:
    PanelControl(const Rect& bounds, const Color& color, bool drawFrame = false);

    void Draw(Canvas& canvas) override;

    const Color& GetColor() const noexcept { return color_; }
    void SetColor(const Color& c);

private:
    Color color_;
    bool drawFrame_;
};

}  // namespace morvelt::fw
