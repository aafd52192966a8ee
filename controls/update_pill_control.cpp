/*
 * Turns the state shared with the update check into a cached notice, link and rectangle, which
 * drawing, hit testing and clicks then use without taking the lock. The frame poll in IsDirty
 * compares change counters and calls Refresh when they differ. An empty rectangle stands for "no
 * notice" throughout: nothing is drawn and no point is hit.
 */
#include "controls/update_pill_control.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/graphics/canvas.h"
#include "framework/graphics/graphics.h"
#include "services/updates/update_check.h"

namespace morvelt::controls {

UpdatePillControl::UpdatePillControl(const fw::Rect& bounds, UpdatePillStyle style, updates::UpdateCheck* updateCheck,
                                     std::function<void(const fw::Rect&)> onRectChanged)
    : fw::Control(bounds),
      style_(std::move(style)),
      updateCheck_(updateCheck),
      onRectChanged_(std::move(onRectChanged)) {
    text_ = style_.text;
}

void UpdatePillControl::Refresh() {
    std::optional<updates::UpdateInfo> info;
    if (updateCheck_) {
        // The lock covers only this copy, so measuring and the onRectChanged_ callback run without
        // holding the mutex.
        std::lock_guard<std::mutex> lock(updateCheck_->mutex);
        info = updateCheck_->info;
    }
    notice_.clear();
    link_.clear();
    fw::Rect candidate;
    if (info && GetUI()) {
        notice_ = info->version + " AVAILABLE";
        link_ = info->link;
        const fw::Rect& b = GetRect();
        fw::Rect measured = b;
        GetUI()->MeasureText(text_, notice_, measured);
        const float h = b.H();
        // A third of the height is added at each side, up to the whole area: text 100 wide in an
        // area 200 by 24 gives 100 + 16 = 116, flush right.
        const float width = std::min(measured.W() + 2.f * h / 3.f, b.W());
        candidate = fw::Rect(b.R - width, b.T, b.R, b.B);
    }
    if (candidate != pillRect_) {
        pillRect_ = candidate;
        if (onRectChanged_) onRectChanged_(pillRect_);
    }
}

bool UpdatePillControl::IsDirty() {
    std::int32_t counter = 0;
    if (updateCheck_) {
        std::lock_guard<std::mutex> lock(updateCheck_->mutex);
        counter = updateCheck_->changeCounter;
    }
    // Without a check the counter stays 0, so Refresh runs on the first poll and later polls fall
    // through to the base class.
    if (polledOnce_ && counter == lastSeenCounter_) return fw::Control::IsDirty();
    polledOnce_ = true;
    lastSeenCounter_ = counter;
    Refresh();
    return true;
}

void UpdatePillControl::Draw(fw::Canvas& canvas) {
    if (pillRect_.Empty()) Refresh();
    if (pillRect_.Empty()) return;
    const float h = pillRect_.H();
    // The painted body is inset by a tenth of the height at top and bottom, but IsHit accepts the
    // full rectangle.
    const fw::Rect body(pillRect_.L, pillRect_.T + 0.1f * h, pillRect_.R, pillRect_.B - 0.1f * h);
    canvas.FillRoundRect(hover_ ? style_.hoverFill : style_.fill, body, body.H() / 6.f, &blend_);
    canvas.DrawText(text_.WithColor(style_.textColour).WithAlign(fw::HAlign::Center), notice_, body, nullptr);
}

bool UpdatePillControl::IsHit(float x, float y) const { return !pillRect_.Empty() && pillRect_.Contains(x, y); }

void UpdatePillControl::OnMouseDown(float, float, const fw::MouseMod&) {
    if (!link_.empty() && GetUI()) GetUI()->OpenUrl(link_);
}

void UpdatePillControl::OnMouseOver(float x, float y, const fw::MouseMod& mod) {
    const bool inside = !pillRect_.Empty() && pillRect_.Contains(x, y);
    if (inside != hover_) {
        hover_ = inside;
        if (GetUI()) GetUI()->SetMouseCursor(inside ? fw::Cursor::Hand : fw::Cursor::Arrow);
        SetDirty(false);
    }
    fw::Control::OnMouseOver(x, y, mod);
}

void UpdatePillControl::OnMouseOut() {
    if (hover_ && GetUI()) GetUI()->SetMouseCursor(fw::Cursor::Arrow);
    hover_ = false;
    SetDirty(false);
    fw::Control::OnMouseOut();
}

void UpdatePillControl::OnResize() {
    // Emptying the rectangle first makes Refresh report a visible pill again even if it lands on
    // the same coordinates.
    pillRect_ = fw::Rect();
    // Before the first poll the notice is not computed yet; that poll does it.
    if (polledOnce_) Refresh();
}

void UpdatePillControl::SetText(const fw::TextStyle& style) {
    text_ = style;
    pillRect_ = fw::Rect();
    if (polledOnce_) Refresh();
}

}  // namespace morvelt::controls
