/*
 * Lays out, hit-tests and paints one menu level. Layout must run first and again after the menu's
 * items change: it builds one rectangle per item, and ItemAt, NextSelectable and Draw rely on a
 * row's index being the item's index. The menu is only pointed to, so it has to outlive its use
 * here.
 */
#include "framework/graphics/popup_menu_view.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/canvas.h"

namespace morvelt::fw {
namespace {

constexpr Color kBackground{255, 32, 32, 32};
constexpr Color kFrame{255, 72, 72, 72};
constexpr Color kHover{255, 64, 64, 64};
constexpr Color kText{255, 236, 236, 236};
constexpr Color kDisabledText{255, 120, 120, 120};
constexpr Color kSeparator{255, 60, 60, 60};

}  // namespace

PopupMenuView::PopupMenuView(const PopupMenu* menu) : menu_(menu) {}

TextStyle PopupMenuView::ItemStyle() { return TextStyle(13.f, kText, "Roboto-Regular", HAlign::Near, VAlign::Middle); }

void PopupMenuView::Layout(Canvas& measurer) {
    rows_.clear();
    const int n = menu_ ? menu_->NItems() : 0;
    float textWidth = 0.f;
    float y = kBorder;
    const TextStyle style = ItemStyle();
    for (int i = 0; i < n; ++i) {
        const PopupMenu::Item* item = menu_->GetItem(i);
        const float h = item->IsSeparator() ? kSeparatorHeight : kRowHeight;
        // The right edge stays 0 until the widest text is known; the loop below fills it in.
        rows_.emplace_back(kBorder, y, 0.f, y + h);
        y += h;
        if (!item->IsSeparator()) {
            Rect bounds;
            textWidth = std::max(textWidth, measurer.MeasureText(style, item->Text(), bounds));
        }
    }
    // A widest text of 80.3 gives 24 + 80.3 + 22 + 2 = 128.3, rounded up to 129; one of 50 gives
    // 98 and falls back to the minimum of 120.
    width_ = std::max(kMinWidth, std::ceil(kTickColumn + textWidth + kArrowColumn + 2 * kBorder));
    height_ = std::ceil(y + kBorder);
    for (Rect& r : rows_) r.R = width_ - kBorder;
    // A shorter menu may have left the highlight past its end.
    if (hover_ >= n) hover_ = -1;
}

int PopupMenuView::ItemAt(float x, float y) const noexcept {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

bool PopupMenuView::IsSelectable(int index) const noexcept {
    const PopupMenu::Item* item = menu_ ? menu_->GetItem(index) : nullptr;
    return item && item->IsEnabled() && !item->IsSeparator();
}

int PopupMenuView::NextSelectable(int from, int direction) const noexcept {
    const int n = static_cast<int>(rows_.size());
    if (n == 0) return -1;
    int i = from;
    // At most n steps, so `from` itself is tried last and a menu with nothing selectable ends the
    // loop. A negative `from` begins at the first or last row by direction. Adding n keeps the
    // remainder positive: from 0 backwards among 5 rows is (0 - 1 + 5) % 5 = 4.
    for (int step = 0; step < n; ++step) {
        i = (i < 0) ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (IsSelectable(i)) return i;
    }
    return -1;
}

bool PopupMenuView::SetHover(int index) noexcept {
    // Moving onto a separator or a disabled item clears the highlight instead of keeping the old
    // one.
    if (!IsSelectable(index)) index = -1;
    if (index == hover_) return false;
    hover_ = index;
    return true;
}

void PopupMenuView::Draw(Canvas& canvas) const {
    const Rect all(0.f, 0.f, width_, height_);
    canvas.FillRect(kBackground, all, nullptr);
    // The half-unit inset puts the one-unit stroke wholly inside the menu's edge.
    canvas.DrawRect(kFrame, all.Inset(0.5f), nullptr, kBorder);
    const TextStyle style = ItemStyle();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const PopupMenu::Item* item = menu_->GetItem(static_cast<int>(i));
        const Rect& r = rows_[i];
        if (item->IsSeparator()) {
            canvas.FillRect(kSeparator, Rect(r.L + 6.f, r.MH() - 0.5f, r.R - 6.f, r.MH() + 0.5f), nullptr);
            continue;
        }
        if (static_cast<int>(i) == hover_) canvas.FillRect(kHover, r, nullptr);
        const Color& ink = item->IsEnabled() ? kText : kDisabledText;
        if (item->IsChecked()) {
            // A tick drawn as two strokes: no font needs a check mark glyph.
            const float cx = r.L + kTickColumn / 2.f, cy = r.MH();
            canvas.DrawLine(ink, cx - 5.f, cy, cx - 1.5f, cy + 3.5f, nullptr, 1.6f);
            canvas.DrawLine(ink, cx - 1.5f, cy + 3.5f, cx + 5.f, cy - 4.f, nullptr, 1.6f);
        }
        canvas.DrawText(style.WithColor(ink), item->Text(), Rect(r.L + kTickColumn, r.T, r.R - kArrowColumn, r.B),
                        nullptr);
        if (item->Submenu()) {
            const float x = r.R - kArrowColumn / 2.f, y = r.MH();
            canvas.FillTriangle(ink, x - 3.f, y - 4.f, x + 3.f, y, x - 3.f, y + 4.f, nullptr);
        }
    }
}

}  // namespace morvelt::fw
