/*
 * Converts between the window size in physical pixels and the stored logical size, and keeps
 * windows within the limits and on the design aspect. Saving divides by the screen scale. Loading
 * multiplies by it, constrains the result, then checks that result by running the save conversion
 * on it. No state is kept between calls.
 */
#include "plugin/editor_size.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace morvelt {

namespace {

constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

int LimitedToInt(double whole) noexcept {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for values int cannot hold.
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
    // Tested on the proposal itself, before the limits below overwrite it.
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
    // The minimum height rules out division by zero here. The side that is too long gets
    // recomputed: 1000 x 500 at scale 1 has aspect 2, so the width becomes 569 and the result is
    // false.
    if (static_cast<float>(width) / static_cast<float>(height) > L::kAspect) {
        width = RoundToInt(static_cast<float>(height) * L::kAspect);
    } else {
        height = RoundToInt(static_cast<float>(width) / L::kAspect);
    }
    return inside && width == limitedW && height == limitedH;
}

void StoredEditorSize(int physW, int physH, float screenScale, int& width, int& height) noexcept {
    const float s = UsableScale(screenScale);
    width = RoundToInt(static_cast<float>(physW) / s);
    height = RoundToInt(static_cast<float>(physH) / s);
}

void EditorSizeForStored(int width, int height, float screenScale, int& physW, int& physH) noexcept {
    const double s = UsableScale(screenScale);
    const int w0 = RoundToInt(static_cast<double>(width) * s);
    const int h0 = RoundToInt(static_cast<double>(height) * s);
    physW = w0;
    physH = h0;
    ConstrainEditorSize(physW, physH, screenScale);
    // Example: 548 x 481 at scale 1.25 proposes 685 x 601, which is constrained to 684 x 601 and
    // would store back as 547 wide. No candidate below stores back either, so 684 x 601 stands.
    const auto storesBack = [&](int w, int h) {
        int sw = 0;
        int sh = 0;
        StoredEditorSize(w, h, screenScale, sw, sh);
        return sw == width && sh == height;
    };
    if (storesBack(physW, physH)) return;
    // Candidates by distance from the first proposal; the constraint fixes
    // the aspect, so moving one side a pixel or two is enough.
    constexpr int kReach = 2;
    for (int d = 1; d <= kReach; ++d) {
        for (int dh = -d; dh <= d; ++dh) {
            for (int dw = -d; dw <= d; ++dw) {
                // Visits only the ring at distance d, so nearer candidates win; the inner ones
                // were tried in earlier rounds.
                if (std::max(std::abs(dw), std::abs(dh)) != d) continue;
                if (w0 > std::numeric_limits<int>::max() - d || h0 > std::numeric_limits<int>::max() - d) continue;
                int w = w0 + dw;
                int h = h0 + dh;
                ConstrainEditorSize(w, h, screenScale);
                if (storesBack(w, h)) {
                    physW = w;
                    physH = h;
                    return;
                }
            }
        }
    }
}

}  // namespace morvelt
