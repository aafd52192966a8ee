#pragma once

namespace morvelt::controls {

// The tags under which the editor attaches its controls and by which the
// plug-in and the callbacks find them again (a missing tag finds nothing
// and the caller does nothing).
namespace ControlTag {
inline constexpr int InputMeter = 100;
inline constexpr int OutputMeter = 101;
inline constexpr int Title = 103;
inline constexpr int InputKnob = 104;
inline constexpr int BypassPill = 105;
inline constexpr int BleedSlider = 106;
inline constexpr int FeedbackSlider = 107;
inline constexpr int BleedReductionMeter = 108;
inline constexpr int NotchDepthMeter = 109;
inline constexpr int HighPassCaption = 110;
inline constexpr int HighPassPill = 111;
inline constexpr int LowPassCaption = 112;
inline constexpr int LowPassPill = 113;
inline constexpr int StatusLine = 114;
inline constexpr int ContentPanel = 115;
inline constexpr int Logo = 116;
inline constexpr int Divider = 117;
inline constexpr int BandStrip = 118;
inline constexpr int AirSlider = 119;
inline constexpr int AirFreqKnob = 120;
inline constexpr int AirFreqCaption = 121;
inline constexpr int RideMeter = 122;
inline constexpr int VoiceFloor = 123;
inline constexpr int RideKnob = 124;
inline constexpr int SaturationKnob = 125;
inline constexpr int BeefSelect = 126;
inline constexpr int UpdatePill = 127;
inline constexpr int SectionCaptions = 200;  // + column 0..5
inline constexpr int BleedCaption = 211;
inline constexpr int FeedbackCaption = 212;
inline constexpr int AirCaption = 213;
inline constexpr int InputCaption = 220;
inline constexpr int RideCaption = 224;
inline constexpr int SaturationCaption = 225;
inline constexpr int KnobLabels = 230;  // + column (230, 233, 234)
inline constexpr int Scrim = 240;
}  // namespace ControlTag

// Messages the plug-in sends to a control found by tag.
namespace EditorMessage {
// 4 bytes: one little-endian float32, the input level in dB, to InputMeter.
inline constexpr int InputLevel = 8001;
}  // namespace EditorMessage

}  // namespace morvelt::controls
