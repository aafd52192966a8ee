#pragma once

#include <string>

#include "framework/graphics/control.h"

namespace morvelt::controls {

// A vertical bar that hangs from the top and shows a reduction in dB. The
// idle routine sends its value by tag: 0 (nothing, "valueAtEmpty" dB) to
// 1 (full scale, "valueAtFull" dB). Values outside 0..1 draw and read as
// the nearer end; a non-finite value as 0. Read-only: it ignores the mouse.
class ReductionMeterControl : public fw::Control {
public:
    ReductionMeterControl(const fw::Rect& bounds, float valueAtEmpty, float valueAtFull, float scale,
                          const fw::TextStyle& titleStyle, const fw::TextStyle& valueStyle, std::string title,
                          float barWidth, float titleFactor, const fw::Color& trackColor, const fw::Color& fillColor,
                          const fw::Color& markColor);

    void Draw(fw::Canvas& canvas) override;

    // The bar's rectangle (below the title band, above the value band).
    fw::Rect BarBounds() const noexcept;
    // What the value band reads for the current value.
    std::string ValueText() const;

private:
    float ClampedValue() const noexcept;

    fw::Color trackColor_;
    fw::Color fillColor_;
    fw::Color markColor_;
    float barWidth_;
    float valueAtEmpty_;
    float valueAtFull_;
    fw::TextStyle titleStyle_;
    fw::TextStyle valueStyle_;
    std::string title_;
    float titleHeight_;
    float valueTextHeight_;
};

}  // namespace morvelt::controls
