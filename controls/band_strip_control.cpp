/*
 * Draws and edits two cutoffs on one strip, and reads each band's on/off state and slope from the
 * delegate. Range feeds both directions of the mapping: CutoffToX for drawing, and its inverse in
 * OnMouseDrag. Draw stores the on/off state in shownOn_, which IsDirty compares with the live
 * values to request a repaint. Hover, hold and drag state pass between the mouse handlers, and a
 * drag suspends hover tracking. OpenSlopeMenu must set menuBand_ before the choice arrives, since
 * OnPopupMenuSelection picks the slope parameter by it.
 */
#include "controls/band_strip_control.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/editor_delegate.h"
#include "framework/graphics/graphics.h"

namespace morvelt::controls {

namespace {

// Needs an index from 0 to 5. SlopeIndex can return -1 or 6, so Draw clamps its result first.
std::string SlopeText(int index) {
    return std::to_string(BandStripControl::kSlopes[static_cast<std::size_t>(index)]) + " dB/oct";
}

}  // namespace

BandStripControl::BandStripControl(const fw::Rect& bounds, int highPassParam, int lowPassParam, int highPassOnParam,
                                   int lowPassOnParam, int highPassSlopeParam, int lowPassSlopeParam, float scale,
                                   const fw::Color& accent, const fw::TextStyle& badgeText, float badgeBandFactor)
    : fw::Control(bounds, std::vector<int>{highPassParam, lowPassParam, fw::kNoParameter}),
      passBand_(Opaque(accent)),
      onParams_{highPassOnParam, lowPassOnParam},
      k_(scale),
      baseScale_(scale),
      baseHeight_(bounds.H()),
      slopeParams_{highPassSlopeParam, lowPassSlopeParam},
      badgeBandFactor_(badgeBandFactor) {
    text_ = badgeText;
}

// ----- geometry -----

float BandStripControl::RowTop() const noexcept { return GetRect().T + badgeBandFactor_ * k_; }

// The middle of the row below the badge band, not of the whole rectangle.
float BandStripControl::CentreY() const noexcept { return (GetRect().T + badgeBandFactor_ * k_ + GetRect().B) / 2.f; }

float BandStripControl::PositionToX(float p) const noexcept {
    return InnerLeft() + (InnerRight() - InnerLeft()) * p;
}

void BandStripControl::Range(int band, double& lo, double& hi) const {
    const fw::EditorDelegate* d = GetDelegate();
    const int param = GetParamIdx(band);
    // The floor of 1 keeps the logarithms defined, and hi stays above lo so that log(hi / lo) is
    // never zero as a divisor.
    lo = std::max(1.0, d ? d->ParamMin(param) : 1.0);
    hi = std::max(lo * 1.0001, d ? d->ParamMax(param) : lo * 1.0001);
}

float BandStripControl::CutoffToX(int band) const {
    const fw::EditorDelegate* d = GetDelegate();
    double t;
    if (d && d->ValidParam(GetParamIdx(band))) {
        double lo, hi;
        Range(band, lo, hi);
        const double v = std::clamp(d->ParamFromNormalized(GetParamIdx(band), GetValue(band)), lo, hi);
        t = std::log(v / lo) / std::log(hi / lo);
    } else {
        t = GetValue(band);  // no plug-in to ask: the normalised value of a logarithmic range
    }
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<float>(band == 0 ? 0.5 * t : 0.5 + 0.5 * t);
}

int BandStripControl::NearerHandle(float x) const {
    // The floor of 1 avoids dividing by zero on a strip no wider than its margins.
    const float p = std::clamp((x - InnerLeft()) / std::max(1.f, InnerRight() - InnerLeft()), 0.f, 1.f);
    return std::fabs(p - CutoffToX(1)) < std::fabs(p - CutoffToX(0)) ? 1 : 0;
}

fw::Rect BandStripControl::HandleRect(int band) const {
    const fw::Rect& b = GetRect();
    float cx = PositionToX(CutoffToX(band));
    // Keeps the 66-unit badge inside the strip: at scale 1 on a strip from 0 to 300, a handle at x
    // = 6 gets a badge from 0 to 66. The left limit is applied last, so it wins when the strip is
    // narrower than the badge.
    cx = std::min(cx, b.R - 33.f * k_);
    cx = std::max(cx, b.L + 33.f * k_);
    const float bottom = CentreY() - 10.f * k_;
    return fw::Rect(cx - 33.f * k_, bottom - 18.f * k_, cx + 33.f * k_, bottom);
}

bool BandStripControl::BandOn(int band) const {
    const fw::EditorDelegate* d = GetDelegate();
    return d && d->ParamValue(onParams_[static_cast<std::size_t>(band)]) >= 0.5;
}

int BandStripControl::SlopeIndex(int band) const {
    const fw::EditorDelegate* d = GetDelegate();
    const double v = d ? d->ParamValue(slopeParams_[static_cast<std::size_t>(band)]) : 0.0;
    // The clamp comes before the cast because converting an out-of-range double to int is
    // undefined. Results of -1 and 6 remain possible and tick no menu row; a NaN or infinity
    // counts as 0.
    return std::isfinite(v) ? static_cast<int>(std::trunc(std::clamp(v, -1.0, 6.0))) : 0;
}

// ----- drawing -----

void BandStripControl::FillClippedSegment(fw::Canvas& canvas, const fw::Color& c, float a, float b) const {
    // Leaves a gap of 6 units around the middle, where the two halves meet. With scale 1 and inner
    // edges 6 and 294, the gap runs from 147 to 153, so a segment from 78 to 222 is drawn as 78 to
    // 147 and 153 to 222.
    const float cy = CentreY();
    const float top = cy - 1.5f * k_, bottom = cy + 1.5f * k_;
    const float mid = (InnerLeft() + InnerRight()) / 2.f;
    const float gapLeft = mid - 3.f * k_, gapRight = mid + 3.f * k_;
    if (a < gapLeft) {
        const float r = std::min(gapLeft, b);
        if (r > a) canvas.FillRect(c, fw::Rect(a, top, r, bottom), nullptr);
    }
    if (b > gapRight) {
        const float l = std::max(gapRight, a);
        if (b > l) canvas.FillRect(c, fw::Rect(l, top, b, bottom), nullptr);
    }
}

void BandStripControl::DrawHandle(fw::Canvas& canvas, int band) const {
    const bool on = shownOn_[static_cast<std::size_t>(band)];
    canvas.FillCircle(on ? handleOn_ : handleOff_, PositionToX(CutoffToX(band)), CentreY(), 6.f * k_, nullptr);
}

void BandStripControl::Draw(fw::Canvas& canvas) {
    // Must come first: DrawHandle reads shownOn_, and IsDirty compares against what was drawn
    // here.
    shownOn_ = {BandOn(0), BandOn(1)};
    FillClippedSegment(canvas, track_, InnerLeft(), InnerRight());
    // A band that is off does not limit the pass band, which then reaches that end of the strip.
    const float lo = shownOn_[0] ? CutoffToX(0) : 0.f;
    const float hi = shownOn_[1] ? CutoffToX(1) : 1.f;
    if (hi > lo) FillClippedSegment(canvas, passBand_, PositionToX(lo), PositionToX(hi));
    DrawHandle(canvas, 0);
    DrawHandle(canvas, 1);
    if (hoveredBand_ >= 0) {
        const fw::Rect r = HandleRect(hoveredBand_);
        const int slope = std::clamp(SlopeIndex(hoveredBand_), 0, 5);
        canvas.FillRoundRect(badgeFill_, r, 4.f * k_, nullptr);
        canvas.DrawRoundRect(handleOff_, r, 4.f * k_, nullptr, 1.f);
        canvas.DrawText(text_.WithAlign(fw::HAlign::Center), SlopeText(slope), r, nullptr);
    }
}

bool BandStripControl::IsDirty() {
    // The badge's hold ends here and not in a mouse event, because the pointer may send none after
    // it has left.
    if (hoveredBand_ >= 0 && hold_ && Now() >= holdDeadline_) {
        hoveredBand_ = -1;
        hold_ = false;
        return true;
    }
    // The on/off parameters are not bound to this control, so a change is noticed only by
    // comparing them with the last drawn state.
    if (BandOn(0) != shownOn_[0] || BandOn(1) != shownOn_[1]) return true;
    return fw::Control::IsDirty();
}

// ----- hover -----

void BandStripControl::StartHold() {
    // A hold already running keeps its deadline, so further movement away from the badge does not
    // prolong it.
    if (hoveredBand_ >= 0 && !hold_) {
        hold_ = true;
        holdDeadline_ = Now() + kHoverHold;
    }
}

void BandStripControl::TrackHover(float x, float y) {
    if (draggingBand_ >= 0) return;
    int found = -1;
    // Any height in the row counts, not just the round handle. When both handles are within reach,
    // band 1 wins because it is tested last.
    for (int band = 0; band < 2; ++band)
        if (y >= RowTop() && std::fabs(x - PositionToX(CutoffToX(band))) < 14.f * k_) found = band;
    if (found < 0 && hoveredBand_ >= 0) {
        // The 4-unit margin around the badge lets the pointer move from the handle up to it
        // without losing the hover.
        if (HandleRect(hoveredBand_).Inset(-4.f * k_).Contains(x, y)) {
            found = hoveredBand_;
        } else {
            StartHold();
            return;
        }
    }
    if (found >= 0) {
        if (found != hoveredBand_ || hold_) SetDirty(false);
        hoveredBand_ = found;
        hold_ = false;
    } else {
        StartHold();
    }
}

void BandStripControl::OnMouseOver(float x, float y, const fw::MouseMod& mod) {
    const int nearer = NearerHandle(x);
    if (nearer != nearerHandle_) {
        nearerHandle_ = nearer;
        SetDirty(false);
    }
    TrackHover(x, y);
    fw::Control::OnMouseOver(x, y, mod);
}

void BandStripControl::OnMouseOut() {
    nearerHandle_ = -1;
    StartHold();
    SetDirty(false);
    fw::Control::OnMouseOut();
}

// ----- press, drag, menu -----

void BandStripControl::OnMouseDown(float x, float y, const fw::MouseMod& mod) {
    int menuBand = -1;
    if (mod.RightAlone())
        menuBand = NearerHandle(x);
    else if (hoveredBand_ >= 0 && HandleRect(hoveredBand_).Contains(x, y))
        menuBand = hoveredBand_;
    if (menuBand >= 0) {
        // The menu takes over this press: close the gestures the framework
        // opened for the cutoffs, so none stays open while it shows.
        for (int slot = 0; slot < 2; ++slot)
            if (GetParamIdx(slot) >= 0) EndParameterEdit(GetParamIdx(slot));
        OpenSlopeMenu(menuBand, HandleRect(menuBand));
        return;
    }
    // The badge band above the row starts no drag; only a visible badge or a right click reacts
    // there.
    if (y < RowTop()) return;
    draggingBand_ = NearerHandle(x);
    // Runs the drag code at once, so a plain press already moves the nearer cutoff to the pointer.
    OnMouseDrag(x, y, 0.f, 0.f, mod);
}

void BandStripControl::OnMouseDrag(float x, float, float, float, const fw::MouseMod&) {
    if (draggingBand_ < 0) return;
    const int band = draggingBand_;
    const float p = std::clamp((x - InnerLeft()) / std::max(1.f, InnerRight() - InnerLeft()), 0.f, 1.f);
    const float base = band == 0 ? 0.f : 0.5f;
    // Each band keeps to its own half: band 0 dragged to p = 0.7 gives u = 1, its maximum. Inside
    // the half, p = 0.25 gives u = 0.5, and a range of 20 to 2000 then yields 20 * 100^0.5 = 200.
    const double u = std::clamp((p - base) / 0.5f, 0.f, 1.f);
    double lo, hi;
    Range(band, lo, hi);
    const double value = lo * std::pow(hi / lo, u);
    const fw::EditorDelegate* d = GetDelegate();
    SetValue(d ? d->ParamToNormalized(GetParamIdx(band), value) : u, band);
    SetDirty(true, band);
    hoveredBand_ = band;
    hold_ = false;
}

void BandStripControl::OnMouseUp(float x, float y, const fw::MouseMod&) {
    // Cleared before TrackHover, which returns at once while a drag is active.
    draggingBand_ = -1;
    TrackHover(x, y);
}

void BandStripControl::OnMouseDblClick(float, float, const fw::MouseMod&) {
    // Ends the drag, so that later drag events cannot overwrite the defaults set below.
    draggingBand_ = -1;
    SetValueToDefault(0);
    SetValueToDefault(1);
    SetDirty(true);
}

void BandStripControl::OnResize() {
    // The scale follows the height alone: scale 1 at height 40 becomes 1.5 at height 60. A zero
    // starting height keeps the old scale.
    if (baseHeight_ > 0.f) k_ = GetRect().H() * baseScale_ / baseHeight_;
}

void BandStripControl::OpenSlopeMenu(int band, const fw::Rect& r) {
    if (band < 0 || band > 1) return;
    menuBand_ = band;
    slopeMenu_.Clear();
    const int current = SlopeIndex(band);
    for (int i = 0; i < static_cast<int>(kSlopes.size()); ++i)
        slopeMenu_.AddItem(SlopeText(i), i, i == current ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags);
    if (fw::Graphics* ui = GetUI()) ui->CreatePopupMenu(*this, slopeMenu_, r);
}

void BandStripControl::OnPopupMenuSelection(fw::PopupMenu* menu, int) {
    if (!menu || menuBand_ < 0) return;
    const int c = menu->GetChosenItemIdx();
    // An index outside the table, such as a negative one, leaves the slope unchanged.
    if (c >= 0 && c < static_cast<int>(kSlopes.size())) {
        const int param = slopeParams_[static_cast<std::size_t>(menuBand_)];
        const fw::EditorDelegate* d = GetDelegate();
        if (d && d->ValidParam(param)) ApplyParameterValue(param, d->ParamToNormalized(param, c), -1);
    }
    menuBand_ = -1;
    SetDirty(false);
}

}  // namespace morvelt::controls
