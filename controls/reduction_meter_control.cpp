/*
 * Draws a title band, a bar filled from the top and a value band, all from the single value in
 * slot 0. The bar and the text both go through ClampedValue, so they agree for out-of-range and
 * non-finite input. The bar gets whatever height the two bands leave over.
 */
#include "controls/reduction_meter_control.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/canvas.h"
#include "framework/graphics/number_text.h"

namespace morvelt::controls {

ReductionMeterControl::ReductionMeterControl(const fw::Rect& bounds, float valueAtEmpty, float valueAtFull, float scale,
                                             const fw::TextStyle& titleStyle, const fw::TextStyle& valueStyle,
                                             std::string title, float barWidth, float titleFactor,
                                             const fw::Color& trackColor, const fw::Color& fillColor,
                                             const fw::Color& markColor)
    : fw::Control(bounds),
      trackColor_(trackColor),
      fillColor_(fillColor),
      markColor_(markColor),
      barWidth_(barWidth),
      valueAtEmpty_(valueAtEmpty),
      valueAtFull_(valueAtFull),
      titleStyle_(titleStyle),
      valueStyle_(valueStyle),
      title_(std::move(title)),
      titleHeight_(scale * titleFactor),
      valueTextHeight_(20.f * scale) {
    // Starts empty, so the value band reads "--" until a first value arrives.
    SetValue(0.0, 0);
    SetIgnoreMouse(true);
}

fw::Rect ReductionMeterControl::BarBounds() const noexcept {
    const fw::Rect& b = GetRect();
    fw::Rect bar(b.L, b.T + titleHeight_, b.R, b.B - valueTextHeight_);
    // A width of 0 or less, or one not smaller than the control, leaves the bar at the control's
    // full width; otherwise it is centred.
    if (barWidth_ > 0.f && barWidth_ < b.W()) {
        bar.L = b.MW() - barWidth_ / 2.f;
        bar.R = b.MW() + barWidth_ / 2.f;
    }
    return bar;
}

float ReductionMeterControl::ClampedValue() const noexcept {
    const double v = GetValue(0);
    // The finite test is needed because clamp would let a NaN through. It also makes positive
    // infinity read as 0 rather than as full scale.
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, 0.0, 1.0)) : 0.f;
}

std::string ReductionMeterControl::ValueText() const {
    const float v = ClampedValue();
    // Close to zero the text is dashes, not the valueAtEmpty figure.
    if (v <= 0.001f) return "--";
    // Linear between the two ends: with 0 at empty and -24 at full, a value of 0.5 reads "-12.0
    // dB".
    return fw::FormatFixed((valueAtFull_ - valueAtEmpty_) * v + valueAtEmpty_, 1) + " dB";
}

void ReductionMeterControl::Draw(fw::Canvas& canvas) {
    const fw::Rect& b = GetRect();
    const fw::Rect bar = BarBounds();
    if (!title_.empty()) canvas.DrawText(titleStyle_, title_, b.TopBand(titleHeight_), nullptr);
    canvas.FillRect(trackColor_, bar, &blend_);
    const float fill = bar.H() * ClampedValue();
    // A fill of half a unit or less is left out.
    if (fill > 0.5f) canvas.FillRect(fillColor_, fw::Rect(bar.L, bar.T, bar.R, bar.T + fill), &blend_);
    // Marks at a quarter, half and three quarters: 50, 100 and 150 below the top of a bar 200
    // high. They come after the fill so that it does not cover them.
    for (int i = 1; i <= 3; ++i) {
        const float y = bar.T + bar.H() * static_cast<float>(i) * 0.25f;
        canvas.DrawLine(markColor_, bar.L, y, bar.R, y, &blend_, 1.f);
    }
    canvas.DrawRect(markColor_, bar, &blend_, 1.f);
    canvas.DrawText(valueStyle_, ValueText(), b.BottomBand(valueTextHeight_), nullptr);
}

}  // namespace morvelt::controls
