#pragma once

namespace morvelt {

// The editor window's size rules. The design is 542 x 476 logical pixels; the
// window is that times the user's window scale times the screen's DPI scale,
// in physical pixels.
struct EditorSizeLimits {
    static constexpr int kDesignWidth = 542;
    static constexpr int kDesignHeight = 476;
    // 542 / 476 rounded to single precision.
    static constexpr float kAspect = 1.1386554f;
    // Never scaled by the screen.
    static constexpr int kMinWidth = 406;
    static constexpr int kMinHeight = 357;
    // Multiplied by the screen scale when that is above 1.
    static constexpr int kMaxWidth = 1084;
    static constexpr int kMaxHeight = 952;
    // A host resize that changes the draw scale by no more than this leaves it.
    static constexpr float kHostResizeTolerance = 0.001f;
    // A stored size whose aspect is off by more than this is replaced by the
    // design size.
    static constexpr float kStoredAspectTolerance = 0.01f;
};

// A scale fit to divide or multiply by: non-finite or non-positive values
// count as 1.
float UsableScale(float scale) noexcept;

// Nearest integer with halves away from zero, and truncation toward zero;
// both limited to the int range, NaN gives 0.
int RoundToInt(double value) noexcept;
int TruncateToInt(double value) noexcept;

// Corrects a proposed window size (physical pixels) in place: limited to
// 406 x 357 .. 1084 x 952 (the maximum times `screenScale` when that is above
// 1, rounded in single precision), then one side recomputed from the other
// so that the aspect is 542/476: the width from the height when the size is
// wider than that, else the height from the width. True when the proposal was
// inside the limits and kept its size.
bool ConstrainEditorSize(int& width, int& height, float screenScale) noexcept;

// The logical size stored for a window of physW x physH physical pixels at
// this screen scale: each side divided by the scale (single precision) and
// rounded.
void StoredEditorSize(int physW, int physH, float screenScale, int& width, int& height) noexcept;

// The window size (physical pixels) for a stored logical size: each side
// times the screen scale (in double, limited to the int range) and rounded,
// then constrained. Rounding both sides separately can give a window that
// stores back one pixel smaller, so that every save and load would shrink
// it; when it would, the constrained size among the nearest few that stores
// back exactly is taken instead (none found: the first result stands).
void EditorSizeForStored(int width, int height, float screenScale, int& physW, int& physH) noexcept;

}  // namespace morvelt
