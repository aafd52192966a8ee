#pragma once

#include <algorithm>

namespace morvelt::fw {

// A colour as alpha, red, green, blue, each 0..255 (constructor order A, R,
// G, B). Alpha is honoured by every fill, stroke and text.
struct Color {
    int A = 255;
    int R = 0;
    int G = 0;
    int B = 0;

    constexpr Color() = default;
    constexpr Color(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

    constexpr Color WithAlpha(int a) const noexcept { return {a, R, G, B}; }
    constexpr bool Transparent() const noexcept { return A <= 0; }

    friend constexpr bool operator==(const Color& x, const Color& y) noexcept {
        return x.A == y.A && x.R == y.R && x.G == y.G && x.B == y.B;
    }
    friend constexpr bool operator!=(const Color& x, const Color& y) noexcept { return !(x == y); }
};

// An opacity multiplier applied on top of a colour's alpha. Drawing calls
// take a pointer: the control's own blend, or null for "no blend" (opaque as
// the colour says).
struct Blend {
    float weight = 1.f;

    constexpr Blend() = default;
    constexpr explicit Blend(float w) : weight(w) {}
};

// Effective opacity 0..1 of a colour under a blend.
inline float Opacity(const Color& c, const Blend* blend) noexcept {
    const float a = static_cast<float>(std::clamp(c.A, 0, 255)) / 255.f;
    const float w = blend ? std::clamp(blend->weight, 0.f, 1.f) : 1.f;
    return a * w;
}

}  // namespace morvelt::fw
