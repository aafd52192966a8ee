// A line of text cut to its rectangle: where the cut falls (never inside a
// UTF-8 sequence), the ellipsis, the whole stored text, and when the cut is
// measured again. The recording canvas advances 0.5 x size per code point.

#include <string>

#include <gtest/gtest.h>

#include "controls/fitted_text_control.h"
#include "framework/graphics/recording_canvas.h"
#include "framework/graphics/utf8.h"

namespace morvelt::controls {
namespace {

// Size 10: every code point is 5 units wide.
const fw::TextStyle kStyle(10.f, fw::Color(255, 250, 250, 250));

TEST(FitTextToWidth, CutsWholeCharactersAndEndsWithAnEllipsis) {
    struct Case {
        const char* text;
        float width;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdef", 30.f, "abcdef"},                        // exactly fits
        {"abcdef", 29.9f, "abcd\xE2\x80\xA6"},             // "abcde…" is 30
        {"Gr\xC3\xBC\xC3\x9F" "e", 20.f, "Gr\xC3\xBC\xE2\x80\xA6"},  // "Grü…": ü and ß are two bytes each
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 14.f, "\xE2\x82\xAC\xE2\x80\xA6"},  // "€€…" is 15: "€…"
        {"abc", 4.f, "\xE2\x80\xA6"},                      // not even one character: the ellipsis alone
        {"", 0.f, ""},
    };
    fw::RecordingCanvas canvas;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string shown = FitTextToWidth(canvas, kStyle, c.text, c.width);
        EXPECT_TRUE(fw::IsValidUtf8(shown));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(FittedTextControl, DrawsTheCutButKeepsTheWholeTextAndFollowsItsRectangle) {
    fw::RecordingCanvas canvas;
    FittedTextControl line(fw::Rect(0, 0, 30, 12), "status: passing through", kStyle);
    line.Draw(canvas);
    EXPECT_EQ(line.GetStr(), "status: passing through");
    EXPECT_EQ(line.ShownText(), "statu\xE2\x80\xA6");
    ASSERT_EQ(canvas.OfKind(fw::DrawOp::Kind::DrawText).size(), 1u);
    EXPECT_EQ(canvas.OfKind(fw::DrawOp::Kind::DrawText)[0].text, "statu\xE2\x80\xA6");
    EXPECT_EQ(canvas.OfKind(fw::DrawOp::Kind::DrawText)[0].rect, fw::Rect(0, 0, 30, 12));

    // A new text, a wider rectangle and a smaller style each cut again.
    line.SetStr("ok");
    line.Draw(canvas);
    EXPECT_EQ(line.ShownText(), "ok");
    line.SetStr("status: passing through");
    line.SetTargetAndDrawRects(fw::Rect(0, 0, 60, 12));
    line.Draw(canvas);
    EXPECT_EQ(line.ShownText(), "status: pas\xE2\x80\xA6");
    line.SetText(fw::TextStyle(5.f, kStyle.color));
    line.Draw(canvas);
    EXPECT_EQ(line.ShownText(), "status: passing through");
    // An empty text draws nothing.
    canvas.Clear();
    line.SetStr("");
    line.Draw(canvas);
    EXPECT_TRUE(canvas.OfKind(fw::DrawOp::Kind::DrawText).empty());
}

}  // namespace
}  // namespace morvelt::controls
