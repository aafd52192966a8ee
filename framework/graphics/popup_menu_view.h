#pragma once

#include <vector>

#include "framework/graphics/popup_menu.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/text_style.h"

namespace morvelt::fw {

class Canvas;

// The look and the geometry of one level of a pop-up menu, independent of
// the window it is shown in: rows for items and thinner ones for
// separators, a tick column on the left, an arrow for submenus on the
// right, the row under the pointer highlighted, disabled items greyed.
// Units are menu units; the window's canvas scales them to pixels.
class PopupMenuView {
public:
    static constexpr float kRowHeight = 22.f;
    static constexpr float kSeparatorHeight = 9.f;
    static constexpr float kTickColumn = 24.f;
    static constexpr float kArrowColumn = 22.f;
    static constexpr float kMinWidth = 120.f;
    static constexpr float kBorder = 1.f;

    explicit PopupMenuView(const PopupMenu* menu = nullptr);

    // Measures the texts and lays the rows out.
    void Layout(Canvas& measurer);
    const PopupMenu* Menu() const noexcept { return menu_; }
    float Width() const noexcept { return width_; }
    float Height() const noexcept { return height_; }
    const Rect& ItemRect(int index) const { return rows_[static_cast<std::size_t>(index)]; }

    // The item row at a point (separators included), or -1.
    int ItemAt(float x, float y) const noexcept;
    // Can be highlighted: enabled and not a separator (submenus can).
    bool IsSelectable(int index) const noexcept;
    // The next selectable item from `from` in direction +1 / -1, wrapping;
    // -1 when there is none.
    int NextSelectable(int from, int direction) const noexcept;

    int Hover() const noexcept { return hover_; }
    // True when the highlight changed.
    bool SetHover(int index) noexcept;

    void Draw(Canvas& canvas) const;

    static TextStyle ItemStyle();

private:
    const PopupMenu* menu_;
    std::vector<Rect> rows_;
    float width_ = kMinWidth;
    float height_ = 2 * kBorder;
    int hover_ = -1;
};

}  // namespace morvelt::fw
