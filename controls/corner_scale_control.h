#pragma once

#include "framework/graphics/control.h"

namespace morvelt::controls {

// The resize grip in the editor's lower right corner: a triangle that
// brightens under the pointer and turns the pointer into the diagonal
// resize cursor. Dragging it scales the whole editor (the larger of the
// horizontal and vertical movement counts), between the minimum and the
// maximum scale; a double click returns to scale 1.
class CornerScaleControl : public fw::Control {
public:
    CornerScaleControl(const fw::Rect& bounds, float designWidth, float minScale, float maxScale,
                       const fw::Color& normalColor, const fw::Color& hoverColor);

    void Draw(fw::Canvas& canvas) override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dx, float dy, const fw::MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOut() override;

    float DragStartWidth() const noexcept { return dragStartWidth_; }
    float AccumulatedDrag() const noexcept { return accumulatedDrag_; }
    bool IsHovering() const noexcept { return hovering_; }

private:
    void StartDrag();

    float designWidth_;
    float minScale_;
    float maxScale_;
    fw::Color normalColor_;
    fw::Color hoverColor_;
    float dragStartWidth_ = 0.f;
    float accumulatedDrag_ = 0.f;
    bool hovering_ = false;
    int savedCursor_ = 0;
};

}  // namespace morvelt::controls
