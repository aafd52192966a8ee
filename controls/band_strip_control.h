#pragma once

#include <array>
#include <chrono>
#include <functional>

#include "controls/palette.h"
#include "framework/graphics/control.h"
#include "framework/graphics/popup_menu.h"

namespace morvelt::controls {

// The two filter bands on one horizontal strip: the high-pass cutoff on a
// logarithmic scale over the left half, the low-pass cutoff over the right
// half, the pass band between them in the accent colour, and a round handle
// for each cutoff (bright while its band is on). Pointing at a handle shows
// a badge with that band's slope; a click on the badge, or a right click
// anywhere on the strip, opens the slope menu (OpenSlopeMenu, which the
// filter pills and cutoff captions call too).
//
// Value slots: 0 the high-pass cutoff, 1 the low-pass cutoff, 2 bound to
// nothing (reported for every point, so a right click reaches the control
// instead of becoming the host's parameter menu). The on/off and slope
// parameters are read from the plug-in, not bound. One framework gesture
// covers both cutoffs during a drag. The badge stays for 300 ms after the
// pointer leaves it (checked in IsDirty).
class BandStripControl : public fw::Control {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::array<int, 6> kSlopes = {6, 12, 18, 24, 36, 48};
    static constexpr std::chrono::milliseconds kHoverHold{300};

    BandStripControl(const fw::Rect& bounds, int highPassParam, int lowPassParam, int highPassOnParam,
                     int lowPassOnParam, int highPassSlopeParam, int lowPassSlopeParam, float scale,
                     const fw::Color& accent, const fw::TextStyle& badgeText, float badgeBandFactor);

    void Draw(fw::Canvas& canvas) override;
    bool IsDirty() override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dx, float dy, const fw::MouseMod& mod) override;
    void OnMouseUp(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOut() override;
    void OnResize() override;
    int GetValIdxForPos(float, float) const override { return 2; }
    void OnPopupMenuSelection(fw::PopupMenu* menu, int valIdx) override;

    // Opens the slope menu of `band` (0 high-pass, 1 low-pass) at `r`.
    void OpenSlopeMenu(int band, const fw::Rect& r);

    // Geometry: a band's cutoff as a position 0..1 along the strip, the x of
    // a position, the band whose handle is nearer to x (a tie: high-pass),
    // and where a band's slope badge is.
    float CutoffToX(int band) const;
    float PositionToX(float p) const noexcept;
    int NearerHandle(float x) const;
    fw::Rect HandleRect(int band) const;
    float RowTop() const noexcept;
    float CentreY() const noexcept;
    float DrawingScale() const noexcept { return k_; }

    int HoveredBand() const noexcept { return hoveredBand_; }
    int DraggingBand() const noexcept { return draggingBand_; }
    int MenuBand() const noexcept { return menuBand_; }
    bool HoverHeld() const noexcept { return hold_; }
    const fw::PopupMenu& SlopeMenu() const noexcept { return slopeMenu_; }
    // Replaces the steady clock (tests).
    void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

private:
    void TrackHover(float x, float y);
    void StartHold();
    void FillClippedSegment(fw::Canvas& canvas, const fw::Color& c, float a, float b) const;
    void DrawHandle(fw::Canvas& canvas, int band) const;
    bool BandOn(int band) const;
    int SlopeIndex(int band) const;
    // The cutoff parameter's range as CutoffToX uses it.
    void Range(int band, double& lo, double& hi) const;
    float InnerLeft() const noexcept { return GetRect().L + 6.f * k_; }
    float InnerRight() const noexcept { return GetRect().R - 6.f * k_; }
    Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }

    fw::Color track_ = WhiteAt(18);
    fw::Color passBand_;
    fw::Color handleOn_ = kWhite;
    fw::Color handleOff_ = WhiteAt(56);
    std::array<int, 2> onParams_;
    float k_;
    float baseScale_;
    float baseHeight_;
    int draggingBand_ = -1;
    std::array<bool, 2> shownOn_{false, false};
    std::array<int, 2> slopeParams_;
    float badgeBandFactor_;
    fw::Color badgeFill_{250, 24, 24, 24};
    int hoveredBand_ = -1;
    bool hold_ = false;
    Clock::time_point holdDeadline_{};
    fw::PopupMenu slopeMenu_;
    int menuBand_ = -1;
    int nearerHandle_ = -1;
    std::function<Clock::time_point()> now_;
};

}  // namespace morvelt::controls
