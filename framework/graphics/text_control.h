#pragma once

#include <string>
#include <string_view>

#include "framework/graphics/control.h"

namespace morvelt::fw {

// A line of text (kept as a copy) drawn with a text style over an optional
// background. Read-only: it ignores the mouse.
class TextControl : public Control {
public:
    TextControl(const Rect& bounds, std::string_view text, const TextStyle& style,
                const Color& background = Color(0, 0, 0, 0), bool sizeToText = false);

    void Draw(Canvas& canvas) override;
    void OnAttached() override;

    // Replaces the text; redraws only when it changed.
    void SetStr(std::string_view text);
    const std::string& GetStr() const noexcept { return str_; }
    void SetBackground(const Color& c);
    const Color& GetBackground() const noexcept { return background_; }

private:
    void FitToText();

    std::string str_;
    Color background_;
    bool sizeToText_;
};

}  // namespace morvelt::fw
