#pragma once

#include <string>

#include "framework/graphics/canvas.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace morvelt::fw {

class FontSet;

// The Canvas on a Cairo context. The constructor saves the context's state
// and scales it by `scale` (device pixels per editor unit); the destructor
// restores it. Texts are made valid UTF-8 before Cairo sees them, and a
// font missing from `fonts` falls back to the first loaded one (or Cairo's
// own sans-serif when none is).
class CairoCanvas final : public Canvas {
public:
    CairoCanvas(cairo_t* cr, const FontSet& fonts, float scale);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    cairo_t* Context() const noexcept { return cr_; }
    float Scale() const noexcept { return scale_; }

    void FillRect(const Color& c, const Rect& r, const Blend* blend) override;
    void DrawRect(const Color& c, const Rect& r, const Blend* blend, float thickness) override;
    void FillRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend) override;
    void DrawRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend, float thickness) override;
    void FillEllipse(const Color& c, const Rect& r, const Blend* blend) override;
    void DrawEllipse(const Color& c, const Rect& r, const Blend* blend, float thickness) override;
    void FillCircle(const Color& c, float cx, float cy, float radius, const Blend* blend) override;
    void FillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3,
                      const Blend* blend) override;
    void DrawLine(const Color& c, float x1, float y1, float x2, float y2, const Blend* blend, float thickness) override;
    void DrawArc(const Color& c, float cx, float cy, float radius, float startDeg, float endDeg, const Blend* blend,
                 float thickness) override;
    void DrawText(const TextStyle& style, std::string_view text, const Rect& r, const Blend* blend) override;
    float MeasureText(const TextStyle& style, std::string_view text, Rect& bounds) override;
    void DrawSvg(const Svg& svg, const Rect& r, const Blend* blend) override;
    void PushClip(const Rect& r) override;
    void PopClip() override;

private:
    bool SetSource(const Color& c, const Blend* blend);
    void SelectFont(const TextStyle& style);
    void RoundRectPath(const Rect& r, float radius);
    void EllipsePath(const Rect& r);
    // Where a text of `advance` starts and its baseline, inside `r`.
    void Place(const TextStyle& style, float advance, const Rect& r, double& x, double& baseline, double& ascent,
               double& descent);

    cairo_t* cr_;
    const FontSet& fonts_;
    float scale_;
    int clipDepth_ = 0;
};

// An offscreen ARGB image for rendering to PNG and for pixel tests.
class CairoImage {
public:
    CairoImage(int width, int height);
    ~CairoImage();
    CairoImage(const CairoImage&) = delete;
    CairoImage& operator=(const CairoImage&) = delete;

    bool Ok() const noexcept;
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    cairo_surface_t* Surface() const noexcept { return surface_; }
    // The pixel at (x, y), un-premultiplied; transparent black outside.
    Color Pixel(int x, int y) const;
    bool WritePng(const std::string& path) const;

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
};

}  // namespace morvelt::fw
