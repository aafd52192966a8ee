/*
 * Shows one audio level as a bar and a peak line, and lets the user move a target level with the
 * pointer or by typing. Incoming messages are turned into fractions of the dB range and stored in
 * peak_ and the track value, which the drawing code turns back into heights and text. The target
 * travels the other way: pointer and text input send it to the parameter, and Draw reads it back
 * into target_. Presses and releases share dragging_, which keeps each BeginParameterEdit matched
 * by one EndParameterEdit.
 */
#include "controls/level_meter_control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "controls/control_tags.h"
#include "framework/editor_link.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/number_text.h"

namespace morvelt::controls {

namespace {

// 20 / ln 10: 20 log10 x = ln x x this.
constexpr double kDbPerNeper = 8.685889638065037;
// Stands for a level with no finite value. A level below the range stays finite and negative, so
// std::isfinite tells the two apart.
constexpr double kSilence = -std::numeric_limits<double>::infinity();

// The six characters are spelled out because std::isspace depends on the current locale.
constexpr bool IsClassicSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

LevelMeterControl::LevelMeterControl(const fw::Rect& bounds, const fw::VectorStyle& style, float readoutHeight,
                                     float trackWidth, const fw::TextStyle& readoutStyle, float rangeMin,
                                     float rangeMax, bool targetEnabled, float target, float tolerance,
                                     int targetParam, const fw::TextStyle& targetStyle, bool useTargetStyle,
                                     const Colours& colours, bool readoutAtBottom)
    : fw::TrackControlBase(bounds, "", style, 1, fw::Direction::Vertical, 0.f),
      readoutHeight_(readoutHeight),
      trackWidth_(trackWidth),
      readoutStyle_(readoutStyle),
      rangeMin_(rangeMin),
      rangeMax_(rangeMax),
      targetEnabled_(targetEnabled),
      target_(target),
      tolerance_(tolerance),
      targetParam_(targetParam),
      targetStyle_(targetStyle),
      useTargetStyle_(useTargetStyle),
      colours_(colours),
      readoutAtBottom_(readoutAtBottom) {
    const fw::Color& fg = style.Get(fw::ColorRole::Foreground);
    bandColour_ = fg.WithAlpha(38);
    inRangeColour_ = fg.WithAlpha(255);
    // This has to come last: the layout reads readoutHeight_, trackWidth_ and readoutAtBottom_,
    // which are not yet set while the base constructor runs, and a virtual call made there would
    // not reach this override.
    MakeTrackRects(bounds);
}

// ----- geometry -----

void LevelMeterControl::MakeTrackRects(const fw::Rect& bounds) {
    fw::Rect area = readoutAtBottom_ ? bounds.WithoutBottom(readoutHeight_) : bounds.WithoutTop(readoutHeight_);
    // A width of zero or less, or one wider than the area, leaves the track filling the whole
    // area.
    if (trackWidth_ > 0.f && trackWidth_ < area.W()) area = area.CentredWidth(trackWidth_);
    for (int i = 0; i < NTracks(); ++i) SetTrackRect(i, area.Column(i, NTracks()));
}

fw::Rect LevelMeterControl::ReadoutBounds() const noexcept {
    const fw::Rect& b = GetRect();
    return readoutAtBottom_ ? b.BottomBand(readoutHeight_) : b.TopBand(readoutHeight_);
}

float LevelMeterControl::HeightOf(float db) const noexcept {
    const fw::Rect& t = TrackRect(0);
    // The divisor is held at 1 dB or more, so an empty range cannot divide by zero. On -54..6, a
    // level of -24 gives 30 / 60 = 0.5, half way up the track.
    const float frac = std::clamp((db - rangeMin_) / std::max(1.f, rangeMax_ - rangeMin_), 0.f, 1.f);
    return t.B - (t.B - t.T) * frac;
}

// y grows downwards, so the louder limit is the top edge. With a target of -18 and a tolerance of
// 3 on -54..6, the edges lie at 0.65 and 0.55 of the track's height. Both are clamped, so a target
// far outside the range gives a band of no height.
fw::Rect LevelMeterControl::TargetMarkerRect() const noexcept {
    const fw::Rect& t = TrackRect(0);
    return fw::Rect(t.L, HeightOf(target_ + tolerance_), t.R, HeightOf(target_ - tolerance_));
}

// y is ignored, so the whole column counts and not just the band itself. The margin on the left is
// 0.1875 of the width: a track 32 wide also accepts points up to 6 to its left.
bool LevelMeterControl::IsOnTarget(float x, float) const noexcept {
    if (targetParam_ < 0) return false;
    const fw::Rect& t = TrackRect(0);
    return t.L - 0.1875f * t.W() <= x && x <= t.R;
}

// ----- levels and colours -----

double LevelMeterControl::Normalise(float amplitude) const noexcept {
    // The sign of the sample does not matter. An amplitude of 0 gives minus infinity here, which
    // passes through the division and ends as kSilence.
    const double db = std::log(std::fabs(static_cast<double>(amplitude))) * kDbPerNeper;
    // Adding the absolute minimum equals subtracting the minimum as long as the range starts at or
    // below 0 dB. Full scale, amplitude 1, is 0 dB and gives 54 / 60 = 0.9 on -54..6.
    const double n = (db + std::fabs(static_cast<double>(rangeMin_))) /
                     std::fabs(static_cast<double>(rangeMax_) - static_cast<double>(rangeMin_));
    return std::isfinite(n) ? n : kSilence;
}

float LevelMeterControl::ReadoutLevel() const noexcept {
    if (!std::isfinite(peak_)) return rangeMin_;
    // Undoes Normalise: 0.9 on -54..6 returns to about 0 dB. The clamp makes a peak above the
    // range read as rangeMax_.
    return rangeMin_ + (rangeMax_ - rangeMin_) * static_cast<float>(std::clamp(peak_, 0.0, 1.0));
}

const fw::Color& LevelMeterControl::LevelColour() const noexcept {
    // The limits of the band count as inside. Both callers first check that inputLevel_ is above
    // rangeMin_, so a NaN level does not get as far as this choice.
    if (std::fabs(inputLevel_ - target_) <= tolerance_) return inRangeColour_;
    return inputLevel_ < target_ ? colours_[kBelowTarget] : colours_[kAboveTarget];
}

std::string LevelMeterControl::ReadoutText() const {
    if (IsActive()) return "target " + fw::FormatFixed(target_, 1);
    const float level = ReadoutLevel();
    // The lowest half decibel is shown as silence: with a minimum of -54, a level of -53.5 still
    // reads "-inf".
    if (level <= rangeMin_ + 0.5f) return "-inf";
    return fw::FormatFixed(level, 1) + " dB";
}

fw::Color LevelMeterControl::ReadoutColour() const noexcept {
    if (IsActive()) return (useTargetStyle_ ? targetStyle_ : readoutStyle_).color;
    // The colour follows inputLevel_, which has its own message, while the text follows peak_ from
    // the meter data, so the two can change at different moments.
    if (targetEnabled_ && inputLevel_ > rangeMin_) return LevelColour();
    return readoutStyle_.color;
}

// ----- drawing -----

void LevelMeterControl::Draw(fw::Canvas& canvas) {
    if (targetParam_ >= 0) {
        // This is also how a drag becomes visible, since DragTo does not touch target_. Without a
        // delegate or a valid parameter the last value stays in use.
        if (const fw::EditorDelegate* d = GetDelegate(); d && d->ValidParam(targetParam_)) {
            target_ = static_cast<float>(d->ParamValue(targetParam_));
        }
    }
    // The band first: the base's background is transparent, so the bar and
    // the track's highlight lie over it.
    if (targetEnabled_) canvas.FillRect(bandColour_, TargetMarkerRect(), &blend_);
    fw::TrackControlBase::Draw(canvas);
    const fw::Rect& t = TrackRect(0);
    if (targetEnabled_) {
        // A level at or below the minimum has no tick. The initial -96 therefore draws none on a
        // -54..6 scale until a level arrives.
        if (inputLevel_ > rangeMin_) {
            const float y = HeightOf(inputLevel_);
            // One number serves as both overhang and thickness: a track 20 wide gives 3.2, so the
            // tick is 3.2 high and sticks out 3.2 on each side.
            const float f = std::max(1.5f, 0.16f * t.W());
            canvas.FillRect(LevelColour(), fw::Rect(t.L - f, y - f / 2.f, t.R + f, y + f / 2.f), &blend_);
        }
        const fw::Rect band = TargetMarkerRect();
        const float h = std::max(1.f, trackWidth_ * (IsActive() ? 0.09f : 0.06f)) / 2.f;
        const float reach = 0.1875f * trackWidth_;
        const fw::Color& edge = colours_[IsActive() ? kBandEdgeActive : kBandEdge];
        for (const float y : {band.T, band.B}) {
            canvas.FillRect(edge, fw::Rect(t.L - reach, y - h, t.R + reach, y + h), &blend_);
        }
    }
    const fw::TextStyle& style = IsActive() && useTargetStyle_ ? targetStyle_ : readoutStyle_;
    canvas.DrawText(style.WithColor(ReadoutColour()), ReadoutText(), ReadoutBounds(), nullptr);
}

void LevelMeterControl::DrawTrack(fw::Canvas& canvas, const fw::Rect& track, int index) {
    if (index != 0) return;  // one peak, for track 0
    if (targetEnabled_ && GetValue(index) > 0.0) {
        const fw::Rect band = TargetMarkerRect();
        // Intersects the bar with the band. With the band from 35 to 45 and the bar's top at 40,
        // the overlay runs from 40 to 45; a bar that ends below the band gives a height of zero or
        // less and nothing is painted.
        const fw::Rect overlay(track.L, std::max(band.T, BarRect(track, GetValue(index)).T), track.R,
                               std::min(band.B, track.B));
        if (overlay.H() > 0.f) {
            canvas.FillRect(colours_[IsActive() ? kBandOverlayActive : kBandOverlay], overlay, &blend_);
        }
    }
    const double p = std::isfinite(peak_) ? std::clamp(peak_, 0.0, 1.0) : 0.0;
    // Silence and peaks at the very bottom leave no line, rather than one resting on the track's
    // lower edge.
    if (p < 0.0001) return;
    const float y = track.B - track.H() * static_cast<float>(p);
    const float h = std::max(1.f, 0.12f * track.W()) / 2.f;
    const fw::Color& colour = colours_[ReadoutLevel() >= 0.f ? kPeakClip : kPeakLine];
    canvas.FillRect(colour, fw::Rect(track.L, y - h, track.R, y + h), &blend_);
}

// ----- messages -----

void LevelMeterControl::OnMsgFromDelegate(int msgTag, int dataSize, const void* data) {
    if (msgTag == EditorMessage::InputLevel) {
        // The payload must be exactly one float; with any other size the previous level stays.
        // This branch comes before the IsDisabled test, so the input level is also stored while
        // the control is disabled.
        if (dataSize != 4 || data == nullptr) return;
        float level = 0.f;
        std::memcpy(&level, data, sizeof level);
        inputLevel_ = level;
        SetDirty(false);
        return;
    }
    if (msgTag != fw::kMeterDataMessage || IsDisabled()) return;
    // {int tag; int channels; int first channel; float peak, average}: a
    // payload too short for channel 0's pair is one silent channel.
    unsigned char bytes[kMeterPayloadBytes] = {};
    // A short payload leaves the buffer zeroed, and amplitude 0 normalises to silence. Copying
    // through memcpy also avoids reading floats from an address that may not be aligned for them.
    if (data != nullptr && dataSize >= kMeterPayloadBytes) std::memcpy(bytes, data, kMeterPayloadBytes);
    float peak = 0.f, average = 0.f;
    std::memcpy(&peak, bytes + 12, sizeof peak);
    std::memcpy(&average, bytes + 16, sizeof average);
    peak_ = Normalise(peak);
    const double avg = Normalise(average);
    // The track value is kept within 0 to 1, unlike peak_, which is clamped where it is used.
    SetValue(std::isfinite(avg) ? std::clamp(avg, 0.0, 1.0) : 0.0, 0);
    SetDirty(false);
}

// ----- mouse -----

void LevelMeterControl::DragTo(float y) {
    const fw::Rect& t = TrackRect(0);
    // The inverse of HeightOf: on a track from 0 to 200, y = 50 gives 0.75, which is -9 dB on
    // -54..6. Points beyond the ends give the range limits.
    const float frac = std::clamp((t.B - y) / std::max(1.f, t.H()), 0.f, 1.f);
    double level = rangeMin_ + std::max(1.f, rangeMax_ - rangeMin_) * frac;
    const fw::EditorDelegate* d = GetDelegate();
    if (d && d->ValidParam(targetParam_)) {
        // The parameter may have a narrower range than the meter, so the level is limited in the
        // parameter's own units before it is normalised.
        level = std::clamp(level, d->ParamMin(targetParam_), d->ParamMax(targetParam_));
        SendParameterValue(targetParam_, d->ParamToNormalized(targetParam_, level));
    }
    SetDirty(false);
}

void LevelMeterControl::OnMouseDown(float x, float y, const fw::MouseMod&) {
    if (!IsOnTarget(x, y)) return;
    // A second button during a drag moves the target but opens no second
    // gesture: the release closes exactly one.
    if (!dragging_) {
        dragging_ = true;
        // The gesture opens before DragTo sends the first value, so that value already belongs to
        // it.
        BeginParameterEdit(targetParam_);
    }
    DragTo(y);
}

void LevelMeterControl::OnMouseDrag(float, float y, float, float, const fw::MouseMod&) {
    // x is not tested again, so a drag goes on when the pointer leaves the column.
    if (dragging_) DragTo(y);
}

void LevelMeterControl::OnMouseUp(float, float, const fw::MouseMod&) {
    // A release whose press did not start a drag here must not close a gesture that was not
    // opened.
    if (!dragging_) return;
    dragging_ = false;
    EndParameterEdit(targetParam_);
    SetDirty(false);
}

void LevelMeterControl::OnMouseDblClick(float x, float y, const fw::MouseMod&) {
    if (!IsOnTarget(x, y)) return;
    // The press of a double click may already have opened a gesture. It is closed here, before the
    // text entry opens, and the cleared flag keeps a later release from closing it twice.
    if (dragging_) {
        dragging_ = false;
        EndParameterEdit(targetParam_);
    }
    const fw::EditorDelegate* d = GetDelegate();
    fw::Graphics* ui = GetUI();
    if (!ui || !d || !d->ValidParam(targetParam_)) return;
    ui->CreateTextEntry(*this, readoutStyle_, ReadoutBounds(), fw::FormatFixed(d->ParamValue(targetParam_), 1), 0);
}

void LevelMeterControl::OnMouseOver(float x, float y, const fw::MouseMod& mod) {
    fw::TrackControlBase::OnMouseOver(x, y, mod);
    hovering_ = IsOnTarget(x, y);
    SetDirty(false);
}

void LevelMeterControl::OnMouseOut() {
    fw::TrackControlBase::OnMouseOut();
    hovering_ = false;
    SetDirty(false);
}

// ----- typed target -----

bool LevelMeterControl::ReadTypedNumber(std::string_view text, double& value) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsClassicSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One sign only: the reader below would take a second '-' itself.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') return false;
    double v = 0.0;
    const char* first = text.data() + i;
    // from_chars ignores the locale but takes neither leading white space nor a '+', hence the
    // steps above. "-12.5 dB" gives -12.5; "inf" and "nan" parse but fail the finite test, and an
    // overflowing number is reported through ec.
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || end == first || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

void LevelMeterControl::OnTextEntryCompletion(const char* text, int) {
    if (targetParam_ < 0 || text == nullptr) return;
    double typed = 0.0;
    if (!ReadTypedNumber(std::string_view(text, std::strlen(text)), typed)) return;
    const fw::EditorDelegate* d = GetDelegate();
    if (!d || !d->ValidParam(targetParam_)) return;
    // A typed value outside the parameter's range is moved to the nearest limit, not refused.
    const double level = std::clamp(typed, d->ParamMin(targetParam_), d->ParamMax(targetParam_));
    ApplyParameterValue(targetParam_, d->ParamToNormalized(targetParam_, level), -1);
    SetDirty(false);
}

}  // namespace morvelt::controls
