#pragma once

#include <string>

#include "framework/graphics/control.h"

namespace morvelt::controls {

// A bar centred on 0 dB that shows the rider's current gain: upwards in
// the boost colour, downwards in the cut colour, full at +-range dB. The
// idle routine sends the value by tag: gain / 24 + 0.5 (0.5 = 0 dB). The
// readout above the bar shows the gain unclamped ("%+.1f dB"); a
// non-finite value counts as 0.5. Read-only: it ignores the mouse.
class RideMeterControl : public fw::Control {
public:
    RideMeterControl(const fw::Rect& bounds, float range, float readoutHeight, float barWidth,
                     const fw::Color& trackColor, const fw::Color& boostColor, const fw::Color& cutColor,
                     const fw::Color& centreLineColor);

    void Draw(fw::Canvas& canvas) override;

    // The gain in dB the value stands for.
    float GainDb() const noexcept;
    fw::Rect BarBounds() const noexcept;
    std::string ReadoutText() const;

private:
    float range_;
    float readoutHeight_;
    float barWidth_;
    fw::Color trackColor_;
    fw::Color boostColor_;
    fw::Color cutColor_;
    fw::Color centreLineColor_;
};

}  // namespace morvelt::controls
