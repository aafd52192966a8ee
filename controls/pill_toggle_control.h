#pragma once

#include <string>

#include "framework/graphics/control.h"

namespace morvelt::controls {

// A pill-shaped on/off button bound to one boolean parameter: a dot and a
// text inside a rounded outline. The dot and the outline show "lit" (on,
// or off when inverted); the text follows the value itself: the on-text
// above 0.5, else the label. Every click that reaches it flips the value.
class PillToggleControl : public fw::Control {
public:
    static constexpr fw::Color kBackground{255, 20, 20, 20};

    PillToggleControl(const fw::Rect& bounds, int paramIdx, std::string label, std::string onText,
                      const fw::TextStyle& style, float scale, const fw::Color& accent, bool inverted);

    void Draw(fw::Canvas& canvas) override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;

    bool IsOn() const noexcept { return GetValue(0) > 0.5; }
    bool IsLit() const noexcept { return inverted_ ? !IsOn() : IsOn(); }
    // Where the dot is drawn.
    fw::Rect DotBounds() const noexcept;

private:
    fw::Color unlitOutline_;
    fw::Color litOutline_;
    fw::Color litDot_;
    fw::Color unlitDot_;
    std::string label_;
    std::string onText_;
    fw::TextStyle style_;
    float scale_;
    bool inverted_;
};

}  // namespace morvelt::controls
