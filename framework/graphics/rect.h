#pragma once

#include <algorithm>

namespace morvelt::fw {

// An axis-aligned rectangle in editor coordinates: left, top, right, bottom.
//
// A point is inside when L <= x < R and T <= y < B (half-open), so a
// rectangle of four zeros contains nothing; Empty() names that rectangle.
// Equality compares the four floats exactly.
struct Rect {
    float L = 0.f;
    float T = 0.f;
    float R = 0.f;
    float B = 0.f;

    constexpr Rect() = default;
    constexpr Rect(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

    constexpr float W() const noexcept { return R - L; }
    constexpr float H() const noexcept { return B - T; }
    constexpr float MW() const noexcept { return 0.5f * (L + R); }
    constexpr float MH() const noexcept { return 0.5f * (T + B); }

    constexpr bool Empty() const noexcept { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
    constexpr bool Contains(float x, float y) const noexcept { return L <= x && x < R && T <= y && y < B; }
    // Overlap of positive area.
    constexpr bool Intersects(const Rect& o) const noexcept { return L < o.R && o.L < R && T < o.B && o.T < B; }

    friend constexpr bool operator==(const Rect& a, const Rect& b) noexcept {
        return a.L == b.L && a.T == b.T && a.R == b.R && a.B == b.B;
    }
    friend constexpr bool operator!=(const Rect& a, const Rect& b) noexcept { return !(a == b); }

    // Moved inwards by d on every side (outwards for negative d).
    constexpr Rect Inset(float d) const noexcept { return {L + d, T + d, R - d, B - d}; }
    constexpr Rect Inset(float dx, float dy) const noexcept { return {L + dx, T + dy, R - dx, B - dy}; }
    constexpr Rect Offset(float dx, float dy) const noexcept { return {L + dx, T + dy, R + dx, B + dy}; }
    constexpr Rect Scaled(float s) const noexcept { return {L * s, T * s, R * s, B * s}; }
    // The same vertical extent, narrowed (or widened) to width w about MW().
    constexpr Rect CentredWidth(float w) const noexcept { return {MW() - 0.5f * w, T, MW() + 0.5f * w, B}; }
    // The same horizontal extent, height h about MH().
    constexpr Rect CentredHeight(float h) const noexcept { return {L, MH() - 0.5f * h, R, MH() + 0.5f * h}; }
    // A w x h rectangle centred on this one's centre.
    constexpr Rect Centred(float w, float h) const noexcept {
        return {MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h};
    }
    // Slice i of n equal side-by-side (columns) or stacked (rows) slices.
    constexpr Rect Column(int i, int n) const noexcept {
        const float w = W() / static_cast<float>(n);
        return {L + w * static_cast<float>(i), T, i == n - 1 ? R : L + w * static_cast<float>(i + 1), B};
    }
    constexpr Rect Row(int i, int n) const noexcept {
        const float h = H() / static_cast<float>(n);
        return {L, T + h * static_cast<float>(i), R, i == n - 1 ? B : T + h * static_cast<float>(i + 1)};
    }
    // Bands taken off one edge.
    constexpr Rect TopBand(float h) const noexcept { return {L, T, R, T + h}; }
    constexpr Rect BottomBand(float h) const noexcept { return {L, B - h, R, B}; }
    constexpr Rect WithoutTop(float h) const noexcept { return {L, T + h, R, B}; }
    constexpr Rect WithoutBottom(float h) const noexcept { return {L, T, R, B - h}; }

    Rect Union(const Rect& o) const noexcept {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
    }
};

}  // namespace morvelt::fw
