#pragma once

#include <string>

#include "framework/graphics/color.h"

namespace morvelt::fw {

enum class HAlign { Near, Center, Far };
enum class VAlign { Top, Middle, Bottom };

// How a text is drawn: font (by the name it was loaded under), size in
// editor units, colour, alignment inside the drawing rectangle, and the
// colours a text entry opened with this style uses.
struct TextStyle {
    static constexpr Color kDefaultEntryBackground{255, 250, 250, 250};
    static constexpr Color kDefaultEntryForeground{255, 10, 10, 10};

    std::string font = "Roboto-Regular";
    float size = 14.f;
    Color color{255, 0, 0, 0};
    HAlign align = HAlign::Center;
    VAlign valign = VAlign::Middle;
    float angle = 0.f;  // degrees; only 0 is drawn
    Color entryBackground = kDefaultEntryBackground;
    Color entryForeground = kDefaultEntryForeground;

    TextStyle() = default;
    TextStyle(float size_, const Color& color_, std::string font_ = "Roboto-Regular", HAlign align_ = HAlign::Center,
              VAlign valign_ = VAlign::Middle)
        : font(std::move(font_)), size(size_), color(color_), align(align_), valign(valign_) {}

    TextStyle WithColor(const Color& c) const {
        TextStyle t = *this;
        t.color = c;
        return t;
    }
    TextStyle WithAlign(HAlign a) const {
        TextStyle t = *this;
        t.align = a;
        return t;
    }
    TextStyle WithSize(float s) const {
        TextStyle t = *this;
        t.size = s;
        return t;
    }
};

}  // namespace morvelt::fw
