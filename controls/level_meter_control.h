#pragma once

#include <array>
#include <string>
#include <string_view>

#include "framework/graphics/track_control.h"

namespace morvelt::controls {

// The editor's vertical level meter on a -54..+6 dB scale (the range is a
// constructor argument): a bar for the average level and a thin line for
// the peak, both from the framework's peak-and-average meter data for the
// control's tag, and a readout band above (or below) the track.
//
// With the target enabled (the input meter) it also shows the vocal
// target: a band of +-tolerance dB around the value of the target
// parameter, re-read at every draw; a tick at the current input level
// (EditorMessage::InputLevel) coloured by whether that level is inside,
// below or above the band; and a readout that follows the same colours.
// Pointing at the track's column (or a little to its left) makes the band
// active: the readout then shows "target %.1f". A press there drags the
// target (one host gesture from press to release), a double click types it.
//
// Meter data (message 0, ignored while disabled): {int tag; int channels;
// int first channel; float peak, average; ...}. Only the first 20 bytes are
// read, channel 0's pair; a shorter payload is one silent channel. A level
// that maps to no finite number (a NaN or infinite amplitude) is silence.
class LevelMeterControl : public fw::TrackControlBase {
public:
    // The colour table, in this order.
    enum ColourIndex {
        kPeakLine,           // peak line
        kPeakClip,           // peak line at or above 0 dB
        kBelowTarget,        // tick and readout below the band
        kAboveTarget,        // tick and readout above the band
        kBandOverlay,        // the part of the bar inside the band
        kBandOverlayActive,  // the same while active
        kBandEdge,           // band edges
        kBandEdgeActive,     // band edges while active
        kNumColours
    };
    using Colours = std::array<fw::Color, kNumColours>;

    static constexpr int kMeterPayloadBytes = 20;

    LevelMeterControl(const fw::Rect& bounds, const fw::VectorStyle& style, float readoutHeight, float trackWidth,
                      const fw::TextStyle& readoutStyle, float rangeMin, float rangeMax, bool targetEnabled,
                      float target, float tolerance, int targetParam, const fw::TextStyle& targetStyle,
                      bool useTargetStyle, const Colours& colours, bool readoutAtBottom);

    void Draw(fw::Canvas& canvas) override;
    void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dx, float dy, const fw::MouseMod& mod) override;
    void OnMouseUp(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOut() override;
    void OnTextEntryCompletion(const char* text, int valIdx) override;

    // The target band: {track left, height of target + tolerance, track
    // right, height of target - tolerance}.
    fw::Rect TargetMarkerRect() const noexcept;
    // The readout band.
    fw::Rect ReadoutBounds() const noexcept;
    // The height on track 0 of a level in dB (clamped to the track).
    float HeightOf(float db) const noexcept;
    // A pointer height to a target value: sent to the plug-in as a UI edit.
    void DragTo(float y);
    // Whether a point is on the target (the pointer band).
    bool IsOnTarget(float x, float y) const noexcept;

    // What the readout shows now, and its colour.
    std::string ReadoutText() const;
    fw::Color ReadoutColour() const noexcept;

    float Target() const noexcept { return target_; }
    float InputLevel() const noexcept { return inputLevel_; }
    // Channel 0's peak, normalised to the range and not clamped; -inf for
    // silence.
    double Peak() const noexcept { return peak_; }
    bool IsDragging() const noexcept { return dragging_; }
    bool IsHovering() const noexcept { return hovering_; }
    bool IsActive() const noexcept { return dragging_ || hovering_; }

    // Reads a typed target: classic white space, an optional '+' or '-',
    // then a decimal number with '.' as the separator and an optional
    // exponent, whatever the locale; the rest of the text is ignored. False
    // when no number starts there or it is not finite.
    static bool ReadTypedNumber(std::string_view text, double& value) noexcept;

protected:
    void MakeTrackRects(const fw::Rect& bounds) override;
    void DrawTrack(fw::Canvas& canvas, const fw::Rect& track, int index) override;

private:
    // The level the readout shows, from the peak (the range minimum for
    // silence).
    float ReadoutLevel() const noexcept;
    // The tick and readout colour for the current input level.
    const fw::Color& LevelColour() const noexcept;
    // (20 log10|amplitude| - min) / (max - min), or -inf when not finite.
    double Normalise(float amplitude) const noexcept;

    float readoutHeight_;
    float trackWidth_;
    fw::TextStyle readoutStyle_;
    float rangeMin_;
    float rangeMax_;
    bool targetEnabled_;
    float target_;
    float tolerance_;
    int targetParam_;
    fw::TextStyle targetStyle_;
    bool useTargetStyle_;
    Colours colours_;
    bool readoutAtBottom_;
    fw::Color bandColour_;
    fw::Color inRangeColour_;
    bool dragging_ = false;
    bool hovering_ = false;
    float inputLevel_ = -96.f;
    double peak_ = 0.0;
};

}  // namespace morvelt::controls
