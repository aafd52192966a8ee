/*
 * Converts the value in slot 0 to a gain in dB and shows it as a bar growing from the middle and
 * as a text above. GainDb is the common source for both, but only the bar is limited to the range,
 * so a gain beyond it keeps its true figure in the readout.
 */
#include "controls/ride_meter_control.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/canvas.h"
#include "framework/graphics/number_text.h"

namespace morvelt::controls {

RideMeterControl::RideMeterControl(const fw::Rect& bounds, float range, float readoutHeight, float barWidth,
                                   const fw::Color& trackColor, const fw::Color& boostColor, const fw::Color& cutColor,
                                   const fw::Color& centreLineColor)
    : fw::Control(bounds),
      range_(range),
      readoutHeight_(readoutHeight),
      barWidth_(barWidth),
      trackColor_(trackColor),
      boostColor_(boostColor),
      cutColor_(cutColor),
      centreLineColor_(centreLineColor) {
    SetIgnoreMouse(true);
    // The middle value means 0 dB; a start at 0 would show a full cut until the first update.
    SetValue(0.5, 0);
}

float RideMeterControl::GainDb() const noexcept {
    const double v = GetValue(0);
    const float value = std::isfinite(v) ? static_cast<float>(v) : 0.5f;
    // With a range of 12, a value of 0.75 gives 0.25 x 2 x 12 = 6 dB. This undoes the sender's
    // gain / 24 + 0.5 only when range_ is 12, so the two must change together.
    return (value - 0.5f) * 2.f * range_;
}

fw::Rect RideMeterControl::BarBounds() const noexcept {
    const fw::Rect& b = GetRect();
    return fw::Rect(b.MW() - barWidth_ / 2.f, b.T + readoutHeight_, b.MW() + barWidth_ / 2.f, b.B);
}

std::string RideMeterControl::ReadoutText() const { return fw::FormatFixed(GainDb(), 1, true) + " dB"; }

void RideMeterControl::Draw(fw::Canvas& canvas) {
    const fw::Rect& b = GetRect();
    const fw::Rect bar = BarBounds();
    const float centre = bar.MH();
    const float half = bar.H() / 2.f;
    canvas.FillRect(trackColor_, bar, &blend_);
    // A range of 0 or less gives an empty bar instead of a division by zero. At range 12, 18 dB is
    // limited to 1 here while the text still reads "+18.0 dB".
    const float r = range_ > 0.f ? std::clamp(GainDb() / range_, -1.f, 1.f) : 0.f;
    // For a bar 100 high, 6 dB at range 12 reaches 25 units from the centre.
    const float reach = std::fabs(r) * half;
    if (std::fabs(r) > 0.001f) {
        if (r > 0.f) {
            canvas.FillRect(boostColor_, fw::Rect(bar.L, centre - reach, bar.R, centre), &blend_);
        } else {
            canvas.FillRect(cutColor_, fw::Rect(bar.L, centre, bar.R, centre + reach), &blend_);
        }
    }
    // Drawn after the fill so the zero line stays visible, and 2 units wider than the bar on each
    // side.
    canvas.FillRect(centreLineColor_, fw::Rect(bar.L - 2.f, centre - 0.5f, bar.R + 2.f, centre + 0.5f), &blend_);
    canvas.DrawText(text_, ReadoutText(), b.TopBand(readoutHeight_), nullptr);
}

}  // namespace morvelt::controls
