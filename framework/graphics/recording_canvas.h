#pragma once

#include <array>
#include <string>
#include <vector>

#include "framework/graphics/canvas.h"

namespace morvelt::fw {

// One call made on a RecordingCanvas.
struct DrawOp {
    enum class Kind {
        FillRect,
        DrawRect,
        FillRoundRect,
        DrawRoundRect,
        FillEllipse,
        DrawEllipse,
        FillCircle,
        FillTriangle,
        DrawLine,
        DrawArc,
        DrawText,
        DrawSvg,
        PushClip,
        PopClip,
    };

    Kind kind = Kind::FillRect;
    Color color;
    Rect rect;                      // shapes, texts, SVGs, clips; circles: their bounds
    float radius = 0.f;             // round rects, circles, arcs
    float thickness = 0.f;          // strokes
    std::array<float, 6> points{};  // lines (x1, y1, x2, y2), triangles (3 points), arcs (cx, cy)
    float startDeg = 0.f;           // arcs
    float endDeg = 0.f;
    std::string text;         // texts
    TextStyle style;          // texts
    bool blended = false;     // a blend was passed
    float blendWeight = 1.f;  // its weight
};

// A Canvas that records every call instead of drawing, for tests of what a
// control draws. Text metrics are a fixed fake so tests do not depend on a
// font: each code point advances 0.5 x size; ascent 0.8 x size, descent
// 0.2 x size.
class RecordingCanvas final : public Canvas {
public:
    static constexpr float kAdvancePerCodePoint = 0.5f;
    static constexpr float kAscent = 0.8f;
    static constexpr float kDescent = 0.2f;

    std::vector<DrawOp> ops;

    void Clear() { ops.clear(); }
    // The ops of one kind, in order.
    std::vector<DrawOp> OfKind(DrawOp::Kind kind) const;
    // The texts drawn, in order.
    std::vector<std::string> Texts() const;
    // The first text op with exactly this text, or null.
    const DrawOp* FindText(const std::string& text) const;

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
    DrawOp& Add(DrawOp::Kind kind, const Color& c, const Blend* blend);
};

}  // namespace morvelt::fw
