/*
 * Stores drawing calls as data instead of painting them. Each drawing or clip method appends one
 * DrawOp through Add and then fills in the fields that suit its shape, so ops keeps the order of
 * the calls. OfKind, Texts and FindText search that list. MeasureText appends nothing and computes
 * its result from fixed proportions of the text size, so no font is involved.
 */
#include "framework/graphics/recording_canvas.h"

#include "framework/graphics/utf8.h"

namespace morvelt::fw {

std::vector<DrawOp> RecordingCanvas::OfKind(DrawOp::Kind kind) const {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops) {
        if (op.kind == kind) out.push_back(op);
    }
    return out;
}

std::vector<std::string> RecordingCanvas::Texts() const {
    std::vector<std::string> out;
    for (const DrawOp& op : ops) {
        if (op.kind == DrawOp::Kind::DrawText) out.push_back(op.text);
    }
    return out;
}

// Gives the first exact match. The pointer leads into ops, so do not hold it while more calls are
// recorded.
const DrawOp* RecordingCanvas::FindText(const std::string& text) const {
    for (const DrawOp& op : ops) {
        if (op.kind == DrawOp::Kind::DrawText && op.text == text) return &op;
    }
    return nullptr;
}

// A null blend is recorded with weight 1; `blended` tells it apart from a real blend of that
// weight. The callers finish the returned entry before anything else is added.
DrawOp& RecordingCanvas::Add(DrawOp::Kind kind, const Color& c, const Blend* blend) {
    DrawOp& op = ops.emplace_back();
    op.kind = kind;
    op.color = c;
    op.blended = blend != nullptr;
    op.blendWeight = blend ? blend->weight : 1.f;
    return op;
}

void RecordingCanvas::FillRect(const Color& c, const Rect& r, const Blend* blend) {
    Add(DrawOp::Kind::FillRect, c, blend).rect = r;
}

void RecordingCanvas::DrawRect(const Color& c, const Rect& r, const Blend* blend, float thickness) {
    DrawOp& op = Add(DrawOp::Kind::DrawRect, c, blend);
    op.rect = r;
    op.thickness = thickness;
}

void RecordingCanvas::FillRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend) {
    DrawOp& op = Add(DrawOp::Kind::FillRoundRect, c, blend);
    op.rect = r;
    op.radius = radius;
}

void RecordingCanvas::DrawRoundRect(const Color& c, const Rect& r, float radius, const Blend* blend, float thickness) {
    DrawOp& op = Add(DrawOp::Kind::DrawRoundRect, c, blend);
    op.rect = r;
    op.radius = radius;
    op.thickness = thickness;
}

void RecordingCanvas::FillEllipse(const Color& c, const Rect& r, const Blend* blend) {
    Add(DrawOp::Kind::FillEllipse, c, blend).rect = r;
}

void RecordingCanvas::DrawEllipse(const Color& c, const Rect& r, const Blend* blend, float thickness) {
    DrawOp& op = Add(DrawOp::Kind::DrawEllipse, c, blend);
    op.rect = r;
    op.thickness = thickness;
}

void RecordingCanvas::FillCircle(const Color& c, float cx, float cy, float radius, const Blend* blend) {
    DrawOp& op = Add(DrawOp::Kind::FillCircle, c, blend);
    // The enclosing square is kept beside the centre: centre (10, 10) with radius 4 gives 6, 6,
    // 14, 14.
    op.rect = Rect(cx - radius, cy - radius, cx + radius, cy + radius);
    op.radius = radius;
    op.points = {cx, cy, 0, 0, 0, 0};
}

void RecordingCanvas::FillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3,
                                   const Blend* blend) {
    Add(DrawOp::Kind::FillTriangle, c, blend).points = {x1, y1, x2, y2, x3, y3};
}

void RecordingCanvas::DrawLine(const Color& c, float x1, float y1, float x2, float y2, const Blend* blend,
                               float thickness) {
    DrawOp& op = Add(DrawOp::Kind::DrawLine, c, blend);
    // Lines use the first two coordinate pairs and leave the third at zero; circles and arcs put
    // only their centre in the first.
    op.points = {x1, y1, x2, y2, 0, 0};
    op.thickness = thickness;
}

void RecordingCanvas::DrawArc(const Color& c, float cx, float cy, float radius, float startDeg, float endDeg,
                              const Blend* blend, float thickness) {
    DrawOp& op = Add(DrawOp::Kind::DrawArc, c, blend);
    op.points = {cx, cy, 0, 0, 0, 0};
    op.radius = radius;
    op.startDeg = startDeg;
    op.endDeg = endDeg;
    op.thickness = thickness;
}

void RecordingCanvas::DrawText(const TextStyle& style, std::string_view text, const Rect& r, const Blend* blend) {
    DrawOp& op = Add(DrawOp::Kind::DrawText, style.color, blend);
    op.rect = r;
    // The entry takes its own copy, since the viewed characters may be gone by the time it is
    // read.
    op.text = std::string(text);
    op.style = style;
}

// On entry `bounds` is the box to align within, on return the box of the text. Width counts code
// points, not bytes, after invalid UTF-8 has been cleaned up. Near and Top keep the box's left and
// top edges. With a box from 0 to 100 and an advance of 40, Center gives 30 to 70 and Far 60 to
// 100; text wider than the box sticks out.
float RecordingCanvas::MeasureText(const TextStyle& style, std::string_view text, Rect& bounds) {
    const float advance = kAdvancePerCodePoint * style.size * static_cast<float>(Utf8Length(SanitizeUtf8(text)));
    const float h = (kAscent + kDescent) * style.size;
    float x = bounds.L;
    if (style.align == HAlign::Center) x = bounds.MW() - advance / 2.f;
    if (style.align == HAlign::Far) x = bounds.R - advance;
    float y = bounds.T;
    if (style.valign == VAlign::Middle) y = bounds.MH() - h / 2.f;
    if (style.valign == VAlign::Bottom) y = bounds.B - h;
    bounds = Rect(x, y, x + advance, y + h);
    return advance;
}

// Only the target rectangle is kept, not which image was drawn.
void RecordingCanvas::DrawSvg(const Svg&, const Rect& r, const Blend* blend) {
    Add(DrawOp::Kind::DrawSvg, Color(), blend).rect = r;
}

// Clips are recorded as entries only; later calls outside the rectangle are still stored in full.
void RecordingCanvas::PushClip(const Rect& r) { Add(DrawOp::Kind::PushClip, Color(), nullptr).rect = r; }

void RecordingCanvas::PopClip() { Add(DrawOp::Kind::PopClip, Color(), nullptr); }

}  // namespace morvelt::fw
