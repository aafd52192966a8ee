#pragma once

#include "framework/graphics/control.h"

namespace morvelt::controls {

// The two-box Low/High selector of "BEEF Knob": the word "BEEF" across the
// rectangle with an "L" box at the left end and an "H" box at the right.
// The selected box is filled in the accent colour with a black letter, the
// other outlined with a white one. A click in a box selects it; a click on
// the already selected box, or between the boxes, does nothing.
class BeefSelectControl : public fw::Control {
public:
    BeefSelectControl(const fw::Rect& bounds, int paramIdx, const fw::Color& accent, const fw::TextStyle& captionStyle,
                      const fw::TextStyle& outlinedLetterStyle, const fw::TextStyle& filledLetterStyle, float boxSize,
                      float cornerRadius);

    void Draw(fw::Canvas& canvas) override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;

    bool IsHigh() const noexcept { return GetValue(0) >= 0.5; }
    fw::Rect LeftBox() const noexcept;
    fw::Rect RightBox() const noexcept;

private:
    fw::Color accent_;
    fw::TextStyle captionStyle_;
    fw::TextStyle outlinedLetterStyle_;
    fw::TextStyle filledLetterStyle_;
    float boxSize_;
    float cornerRadius_;
};

}  // namespace morvelt::controls
