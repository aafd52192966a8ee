/*
 * Draws shapes, text and SVG images in design units on a cairo context, and provides a pixel image
 * that can be read back or saved. A shape call first sets the source colour, gives up if nothing
 * would be visible, then builds a fresh path and fills or strokes it. Text calls select the font
 * before they measure, since placement reads the metrics of the current font. The constructor
 * saves the context and the destructor restores it, with the clips nested in between, so the
 * context has to outlive the canvas.
 */
#include "framework/graphics/cairo_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "framework/graphics/font_set.h"
#include "framework/graphics/svg.h"
#include "framework/graphics/utf8.h"

#include <librsvg/rsvg.h>

namespace morvelt::fw {
namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Our angles: 0 at 12 o'clock, clockwise. Cairo's: 0 at 3 o'clock,
// clockwise in its y-down space.
double CairoAngle(float deg) { return (static_cast<double>(deg) - 90.0) * kDegToRad; }

}  // namespace

// A zero, negative or non-finite scale becomes 1, because cairo puts the context into a lasting
// error state when its matrix cannot be inverted. Hinting is turned off so that glyph shapes and
// advances are not rounded to whole pixels and text keeps its proportions at each scale.
CairoCanvas::CairoCanvas(cairo_t* cr, const FontSet& fonts, float scale)
    : cr_(cr), fonts_(fonts), scale_(scale > 0.f && std::isfinite(scale) ? scale : 1.f) {
    cairo_save(cr_);
    cairo_scale(cr_, scale_, scale_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

// Clips left open are popped first: cairo's saves nest, so the final restore would otherwise undo
// only the innermost clip and not the constructor's scale and font options.
CairoCanvas::~CairoCanvas() {
    while (clipDepth_ > 0) PopClip();
    cairo_restore(cr_);
}

// Returns false when the colour ends up fully transparent, and callers then skip the drawing.
// Colour channels are limited to 0..255 before scaling, so 300 paints as 1.0.
bool CairoCanvas::SetSource(const Color& c, const Blend* blend) {
    const float a = Opacity(c, blend);
    if (a <= 0.f) return false;
    auto ch = [](int v) { return static_cast<double>(std::clamp(v, 0, 255)) / 255.0; };
    cairo_set_source_rgba(cr_, ch(c.R), ch(c.G), ch(c.B), static_cast<double>(a));
    return true;
}

void CairoCanvas::FillRect(const Color& c, const Rect& r, const Blend* blend) {
    if (!SetSource(c, blend)) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.L, r.T, r.W(), r.H());
    cairo_fill(cr_);
}

void CairoCanvas::DrawRect(const Color& c, const Rect& r, const Blend* blend, float thickness) {
    // The negated comparison also turns away a NaN thickness. The stroke is centred on the edge,
    // so a thickness of 2 reaches 1 unit outside the rectangle.
    if (!SetSource(c, blend) || !(thickness > 0.f)) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.L, r.T, r.W(), r.H());
    cairo_set_line_width(cr_, thickness);
    cairo_stroke(cr_);
}

void CairoCanvas::RoundRectPath(const Rect& r, float radius) {
    const double w = r.W(), h = r.H();
    // The radius is held to half the shorter side: 15 on a 40 x 20 rectangle becomes 10. The inner
    // max keeps the upper limit from going below 0 for an inverted rectangle, since std::clamp
    // needs ordered limits.
    double rad = std::clamp(static_cast<double>(radius), 0.0, std::max(0.0, std::min(w, h) / 2.0));
    cairo_new_path(cr_);
    if (rad <= 0.0) {
        cairo_rectangle(cr_, r.L, r.T, w, h);
        return;
    }
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr_);
    // The corners run clockwise from the top right; cairo joins each arc to the end of the one
    // before with a straight line, which forms the sides. Another order would cross the outline.
    cairo_arc(cr_, r.R - rad, r.T + rad, rad, -pi / 2, 0);
    cairo_arc(cr_, r.R - rad, r.B - rad, rad, 0, pi / 2);
    cairo_arc(cr_, r.L + rad, r.B - rad, rad, pi / 2, pi);
    cairo_arc(cr_, r.L + rad, r.T + rad, rad, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

void CairoCanvas::FillRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend) {
    if (!SetSource(c, blend)) return;
    RoundRectPath(r, radius);
    cairo_fill(cr_);
}

void CairoCanvas::DrawRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend, float thickness) {
    if (!SetSource(c, blend) || !(thickness > 0.f)) return;
    RoundRectPath(r, radius);
    cairo_set_line_width(cr_, thickness);
    cairo_stroke(cr_);
}

// Draws a unit circle under a matrix stretched to the rectangle. The matrix is restored before the
// caller strokes, so the line width stays even all round; the path itself survives cairo_restore.
// An empty rectangle leaves an empty path and avoids a scale of 0.
void CairoCanvas::EllipsePath(const Rect& r) {
    cairo_new_path(cr_);
    if (!(r.W() > 0.f) || !(r.H() > 0.f)) return;
    cairo_save(cr_);
    cairo_translate(cr_, r.MW(), r.MH());
    cairo_scale(cr_, r.W() / 2.0, r.H() / 2.0);
    cairo_arc(cr_, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
    cairo_restore(cr_);
}

void CairoCanvas::FillEllipse(const Color& c, const Rect& r, const Blend* blend) {
    if (!SetSource(c, blend)) return;
    EllipsePath(r);
    cairo_fill(cr_);
}

void CairoCanvas::DrawEllipse(const Color& c, const Rect& r, const Blend* blend, float thickness) {
    if (!SetSource(c, blend) || !(thickness > 0.f)) return;
    EllipsePath(r);
    cairo_set_line_width(cr_, thickness);
    cairo_stroke(cr_);
}

void CairoCanvas::FillCircle(const Color& c, float cx, float cy, float radius, const Blend* blend) {
    FillEllipse(c, Rect(cx - radius, cy - radius, cx + radius, cy + radius), blend);
}

void CairoCanvas::FillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3,
                               const Blend* blend) {
    if (!SetSource(c, blend)) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_line_to(cr_, x3, y3);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

void CairoCanvas::DrawLine(const Color& c, float x1, float y1, float x2, float y2, const Blend* blend,
                           float thickness) {
    if (!SetSource(c, blend) || !(thickness > 0.f)) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_set_line_width(cr_, thickness);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
}

void CairoCanvas::DrawArc(const Color& c, float cx, float cy, float radius, float startDeg, float endDeg,
                          const Blend* blend, float thickness) {
    if (startDeg == endDeg || !(radius > 0.f) || !(thickness > 0.f)) return;
    if (!SetSource(c, blend)) return;
    cairo_new_path(cr_);
    // cairo_arc adds full turns to the end angle until it is past the start, so a falling range
    // needs the negative variant: 30 to -30 degrees would otherwise sweep 300 degrees instead of
    // 60.
    if (endDeg > startDeg) {
        cairo_arc(cr_, cx, cy, radius, CairoAngle(startDeg), CairoAngle(endDeg));
    } else {
        cairo_arc_negative(cr_, cx, cy, radius, CairoAngle(startDeg), CairoAngle(endDeg));
    }
    cairo_set_line_width(cr_, thickness);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
}

void CairoCanvas::SelectFont(const TextStyle& style) {
    if (cairo_font_face_t* face = fonts_.Find(style.font)) {
        cairo_set_font_face(cr_, face);
    } else {
        cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    // Keeps the font size finite and above zero.
    const float size = std::isfinite(style.size) ? std::max(style.size, 0.01f) : 1.f;
    cairo_set_font_size(cr_, size);
}

// Works from the font's ascent and descent, not from the ink of the text, so strings with and
// without descenders share a baseline. With y growing downwards, ascent 12, descent 4 and a middle
// at 50 give a baseline of 54 and a text box from 42 to 58.
void CairoCanvas::Place(const TextStyle& style, float advance, const Rect& r, double& x, double& baseline,
                        double& ascent, double& descent) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    ascent = fe.ascent;
    descent = fe.descent;
    switch (style.align) {
        case HAlign::Near: x = r.L; break;
        case HAlign::Center: x = r.MW() - advance / 2.0; break;
        case HAlign::Far: x = r.R - advance; break;
    }
    switch (style.valign) {
        case VAlign::Top: baseline = r.T + ascent; break;
        case VAlign::Middle: baseline = r.MH() + (ascent - descent) / 2.0; break;
        case VAlign::Bottom: baseline = r.B - descent; break;
    }
}

void CairoCanvas::DrawText(const TextStyle& style, std::string_view text, const Rect& r, const Blend* blend) {
    if (text.empty() || !SetSource(style.color, blend)) return;
    // Invalid UTF-8 would put the context into an error state and silence the drawing calls after
    // it.
    const std::string valid = SanitizeUtf8(text);
    SelectFont(style);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, valid.c_str(), &te);
    double x = 0, baseline = 0, ascent = 0, descent = 0;
    Place(style, static_cast<float>(te.x_advance), r, x, baseline, ascent, descent);
    cairo_new_path(cr_);
    cairo_move_to(cr_, x, baseline);
    cairo_show_text(cr_, valid.c_str());
    // cairo_show_text leaves a current point behind the text; this drops it.
    cairo_new_path(cr_);
}

// On entry bounds is the rectangle to align in; on return it is the box the text takes up there.
// It shares Place with DrawText, so both agree on the position. Empty text gives zero width but
// still the font's line height.
float CairoCanvas::MeasureText(const TextStyle& style, std::string_view text, Rect& bounds) {
    const std::string valid = SanitizeUtf8(text);
    SelectFont(style);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, valid.c_str(), &te);
    const float advance = static_cast<float>(te.x_advance);
    double x = 0, baseline = 0, ascent = 0, descent = 0;
    Place(style, advance, bounds, x, baseline, ascent, descent);
    bounds = Rect(static_cast<float>(x), static_cast<float>(baseline - ascent), static_cast<float>(x + advance),
                  static_cast<float>(baseline + descent));
    return advance;
}

void CairoCanvas::DrawSvg(const Svg& svg, const Rect& r, const Blend* blend) {
    if (!svg.IsValid() || !(r.W() > 0.f) || !(r.H() > 0.f)) return;
    const float opacity = blend ? std::clamp(blend->weight, 0.f, 1.f) : 1.f;
    if (opacity <= 0.f) return;
    // The smaller ratio keeps the aspect: a 100 x 50 image in a 60 x 60 rectangle gets s = 0.6 and
    // is drawn 60 x 30, with 15 units free above and below.
    const double s = std::min(r.W() / svg.W(), r.H() / svg.H());
    RsvgRectangle viewport;
    viewport.width = svg.W() * s;
    viewport.height = svg.H() * s;
    viewport.x = r.MW() - viewport.width / 2.0;
    viewport.y = r.MH() - viewport.height / 2.0;
    const bool group = opacity < 1.f;
    // Fading the finished group as a whole keeps overlapping shapes inside the image from showing
    // through each other. A render error is freed and otherwise ignored, so the group is still
    // popped.
    if (group) cairo_push_group(cr_);
    GError* error = nullptr;
    rsvg_handle_render_document(static_cast<RsvgHandle*>(svg.Handle()), cr_, &viewport, &error);
    if (error) g_error_free(error);
    if (group) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, opacity);
    }
}

// The new clip is intersected with the current one, so nested clips can only shrink the drawing
// area; the save lets PopClip bring the outer one back.
void CairoCanvas::PushClip(const Rect& r) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.L, r.T, r.W(), r.H());
    cairo_clip(cr_);
    ++clipDepth_;
}

void CairoCanvas::PopClip() {
    // An unmatched call must not reach the constructor's save, or the scale would be lost.
    if (clipDepth_ == 0) return;
    --clipDepth_;
    cairo_restore(cr_);
}

// Sizes below 1 are raised to 1. The surface is built from width_ and height_, so these must stay
// declared before it. If creation fails, cairo returns an error surface and not null, which Ok
// reports and the destructor may still destroy.
CairoImage::CairoImage(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)) {}

CairoImage::~CairoImage() { cairo_surface_destroy(surface_); }

bool CairoImage::Ok() const noexcept { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }

Color CairoImage::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !Ok()) return Color(0, 0, 0, 0);
    // Completes pending drawing before the memory is read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t px;
    std::memcpy(&px, data + y * stride + x * 4, 4);
    const int a = static_cast<int>(px >> 24);
    // ARGB32 holds colours multiplied by alpha; this divides it out again with rounding. A stored
    // 64 at alpha 128 gives (64 x 255 + 64) / 128 = 128, and alpha 0 gives 0 instead of a division
    // by zero.
    auto un = [a](std::uint32_t v) { return a == 0 ? 0 : static_cast<int>((v * 255 + a / 2) / a); };
    return Color(a, un((px >> 16) & 0xFF), un((px >> 8) & 0xFF), un(px & 0xFF));
}

bool CairoImage::WritePng(const std::string& path) const {
    return Ok() && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace morvelt::fw
