#include "plugin/editor_size.h"

#include <cmath>
#include <limits>

namespace morvelt {

namespace {

constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

int LimitedToInt(double whole) noexcept {
    if (std::isnan(whole)) return 0;
    if (whole <= kIntMin) return std::numeric_limits<int>::min();
    if (whole >= kIntMax) return std::numeric_limits<int>::max();
    return static_cast<int>(whole);
}

}  // namespace

float UsableScale(float scale) noexcept { return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f; }

int RoundToInt(double value) noexcept { return LimitedToInt(std::round(value)); }

int TruncateToInt(double value) noexcept { return LimitedToInt(std::trunc(value)); }

bool ConstrainEditorSize(int& width, int& height, float screenScale) noexcept {
    using L = EditorSizeLimits;
    const float s = UsableScale(screenScale);
    int maxW = L::kMaxWidth;
    int maxH = L::kMaxHeight;
    if (s > 1.0f) {
        maxW = RoundToInt(s * static_cast<float>(L::kMaxWidth));
        maxH = RoundToInt(s * static_cast<float>(L::kMaxHeight));
    }
    const bool inside = width >= L::kMinWidth && width <= maxW && height >= L::kMinHeight && height <= maxH;
    if (width > maxW) {
        width = maxW;
    } else if (width < L::kMinWidth) {
        width = L::kMinWidth;
    }
    if (height > maxH) {
        height = maxH;
    } else if (height < L::kMinHeight) {
        height = L::kMinHeight;
    }
    const int limitedW = width;
    const int limitedH = height;
    if (static_cast<float>(width) / static_cast<float>(height) > L::kAspect) {
        width = RoundToInt(static_cast<float>(height) * L::kAspect);
    } else {
        height = RoundToInt(static_cast<float>(width) / L::kAspect);
    }
    return inside && width == limitedW && height == limitedH;
}

}  // namespace morvelt
