/*
 * Turns dragging the corner into a new draw scale for the whole editor. A press stores the
 * editor's scaled width and clears the drag sum; each drag step adds to that sum and works out the
 * scale from both, so StartDrag has to run before the first step. Hovering changes only the
 * pointer and the fill colour.
 */
#include "controls/corner_scale_control.h"

#include <algorithm>

#include "framework/graphics/canvas.h"
#include "framework/graphics/graphics.h"

namespace morvelt::controls {

CornerScaleControl::CornerScaleControl(const fw::Rect& bounds, float designWidth, float minScale, float maxScale,
                                       const fw::Color& normalColor, const fw::Color& hoverColor)
    : fw::Control(bounds),
      designWidth_(designWidth),
      minScale_(minScale),
      maxScale_(maxScale),
      normalColor_(normalColor),
      hoverColor_(hoverColor) {}

void CornerScaleControl::Draw(fw::Canvas& canvas) {
    const fw::Rect& b = GetRect();
    canvas.FillTriangle(GetMouseIsOver() ? hoverColor_ : normalColor_, b.L, b.B, b.R, b.T, b.R, b.B, nullptr);
}

void CornerScaleControl::OnMouseOver(float x, float y, const fw::MouseMod& mod) {
    // The old cursor is saved on the first over event only; saving again while hovering would
    // store the resize cursor, and OnMouseOut would then put that back.
    if (!hovering_ && GetUI()) savedCursor_ = static_cast<int>(GetUI()->SetMouseCursor(fw::Cursor::SizeNWSE));
    hovering_ = true;
    fw::Control::OnMouseOver(x, y, mod);
}

void CornerScaleControl::OnMouseOut() {
    if (hovering_ && GetUI()) GetUI()->SetMouseCursor(static_cast<fw::Cursor>(savedCursor_));
    hovering_ = false;
    fw::Control::OnMouseOut();
}

void CornerScaleControl::StartDrag() {
    const fw::Graphics* ui = GetUI();
    // The scaled width is cut to whole units: 801 at scale 1.1 gives 881. Without an editor it is
    // 0.
    dragStartWidth_ =
        ui ? static_cast<float>(static_cast<int>(static_cast<float>(ui->Width()) * ui->DrawScale())) : 0.f;
    accumulatedDrag_ = 0.f;
}

void CornerScaleControl::OnMouseDown(float, float, const fw::MouseMod&) { StartDrag(); }

void CornerScaleControl::OnMouseDrag(float, float, float dx, float dy, const fw::MouseMod&) {
    fw::Graphics* ui = GetUI();
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones before the division below.
    if (!ui || !(designWidth_ > 0.f)) return;
    // The sum itself is not limited, so an overshoot past either scale limit must be dragged back
    // before the size changes again. With a design width of 1000 and a start width of 1000, a sum
    // of 200 asks for scale 1.2.
    accumulatedDrag_ += std::max(dy, dx) * ui->DrawScale();
    float scale = (accumulatedDrag_ + dragStartWidth_) / designWidth_;
    if (scale < minScale_) scale = minScale_;
    if (scale > maxScale_) scale = maxScale_;
    // No resize is requested while the scale stays the same, for example when the drag is held at
    // a limit.
    if (scale != ui->DrawScale()) ui->Resize(ui->Width(), ui->Height(), scale, true);
}

void CornerScaleControl::OnMouseDblClick(float, float, const fw::MouseMod&) {
    fw::Graphics* ui = GetUI();
    if (!ui) return;
    ui->Resize(ui->Width(), ui->Height(), 1.f, true);
    // The double click's own press starts a new drag from the new size, so
    // a slight movement before the release cannot undo the reset.
    StartDrag();
}

}  // namespace morvelt::controls
