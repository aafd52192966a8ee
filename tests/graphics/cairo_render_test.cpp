// Rendering through Cairo into an offscreen image: a few pixel probes that
// catch a blank, mis-scaled or broken render, without golden images.
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/panel_control.h"
#include "framework/graphics/svg.h"
#include "framework/graphics/text_control.h"
#include "support/fake_delegate.h"

namespace morvelt::testing {
namespace {

// Components go alpha first, then red, green and blue, so this is an opaque red with R 230.
constexpr fw::Color kRed{255, 230, 20, 20};
constexpr fw::Color kBlack{255, 0, 0, 0};
constexpr fw::Color kWhite{255, 255, 255, 255};

// Renders the graphics context's controls into an image at its total scale.
std::unique_ptr<fw::CairoImage> Render(fw::Graphics& ui) {
    auto image = std::make_unique<fw::CairoImage>(ui.WindowWidth(), ui.WindowHeight());
    cairo_t* cr = cairo_create(image->Surface());
    {
        // The canvas gets its own scope so that it is destroyed while the Cairo context it draws
        // on is still held.
        fw::CairoCanvas canvas(cr, ui.Fonts(), ui.TotalScale());
        ui.Draw(canvas);
    }
    cairo_destroy(cr);
    return image;
}

// The tolerance applies to each channel by itself and is inclusive: against R 230, the default 3
// accepts 227 and rejects 226. Alpha counts too, so a transparent pixel does not pass for opaque
// black.
bool Near(const fw::Color& a, const fw::Color& b, int tolerance = 3) {
    return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

// Pixels in `r` (device pixels) that are not the background colour.
int InkIn(const fw::CairoImage& image, fw::Rect r, const fw::Color& background) {
    // The wide tolerance of 40 keeps faint antialiasing from counting as ink: on black, a grey of
    // 40 is ignored and 41 is counted.
    int n = 0;
    // Edges are truncated and the right and bottom ones excluded, so T 75 and B 105 visit rows 75
    // to 104. Nothing here clamps `r` to the image; callers pass rectangles that lie within it.
    for (int y = static_cast<int>(r.T); y < static_cast<int>(r.B); ++y) {
        for (int x = static_cast<int>(r.L); x < static_cast<int>(r.R); ++x)
            n += !Near(image.Pixel(x, y), background, 40);
    }
    return n;
}

class CairoRenderTest : public ::testing::TestWithParam<float> {
protected:
    CairoRenderTest() : ui(&delegate, 542, 476, 60, GetParam()) {
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed load
        // is recorded and the test body still runs.
        EXPECT_TRUE(ui.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
        EXPECT_TRUE(ui.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"));
    }
    // Declared before `ui`, which takes its address, so the delegate is built first and destroyed
    // last.
    FakeDelegate delegate;
    fw::Graphics ui;
};

TEST_P(CairoRenderTest, ShapesLandWhereTheScaleSays) {
    const float s = GetParam();
    ui.AttachPanelBackground(kBlack);
    ui.AttachControl(std::make_unique<fw::PanelControl>(fw::Rect(100, 100, 200, 150), kRed));
    auto image = Render(ui);
    ASSERT_TRUE(image->Ok());
    // The width is rounded to the nearest pixel: at scale 0.75, 542 gives 406.5 and the image is
    // 407 wide.
    EXPECT_EQ(image->Width(), static_cast<int>(542 * s + 0.5f));
    EXPECT_TRUE(Near(image->Pixel(static_cast<int>(150 * s), static_cast<int>(125 * s)), kRed));
    // The outside probes sit one unit plus one pixel beyond the edge, clear of antialiasing. At
    // 0.75 the panel spans x 75 to 150, and the probes read x 73 and x 151.
    EXPECT_TRUE(Near(image->Pixel(static_cast<int>(99 * s) - 1, static_cast<int>(125 * s)), kBlack));
    EXPECT_TRUE(Near(image->Pixel(static_cast<int>(201 * s) + 1, static_cast<int>(125 * s)), kBlack));
    EXPECT_TRUE(Near(image->Pixel(static_cast<int>(150 * s), static_cast<int>(151 * s) + 1), kBlack));
}

TEST_P(CairoRenderTest, TextInksInsideItsRectangleAndScalesWithIt) {
    const float s = GetParam();
    ui.AttachPanelBackground(kBlack);
    const fw::TextStyle style(20.f, kWhite, "Roboto-Regular");
    ui.AttachControl(
        std::make_unique<fw::TextControl>(fw::Rect(100, 100, 300, 140), "QUELMAR \xE2\x80\xBA 0.13", style));
    auto image = Render(ui);
    const int inside = InkIn(*image, fw::Rect(100, 100, 300, 140).Scaled(s), kBlack);
    // Ink is an area, so the threshold grows with the square of the scale: 112 pixels at 0.75, 200
    // at 1 and 800 at 2.
    EXPECT_GT(inside, static_cast<int>(200 * s * s));
    // The strip ends 5 units above the text rectangle, so text that is placed too high or scaled
    // twice shows up here.
    EXPECT_EQ(InkIn(*image, fw::Rect(0, 0, 542, 95).Scaled(s), kBlack), 0);
    fw::Rect bounds(0, 0, 100, 20);
    // The limits below do not depend on `s` because the width is measured in editor units. The
    // call also shrinks or widens `bounds`, which starts 100 wide, to the width it returns.
    const float w = ui.MeasureText(style, "QUELMAR", bounds);
    EXPECT_GT(w, 60.f);
    EXPECT_LT(w, 120.f);
    EXPECT_FLOAT_EQ(bounds.W(), w);
}

TEST_P(CairoRenderTest, InvalidUtf8DoesNotStopLaterDrawing) {
    const float s = GetParam();
    ui.AttachPanelBackground(kBlack);
    const fw::TextStyle style(14.f, kWhite, "Roboto-Regular");
    ui.AttachControl(std::make_unique<fw::TextControl>(fw::Rect(10, 10, 200, 30), "bad \xC0\xAF\xFF text", style));
    // A Cairo context that has met an error ignores later drawing. This panel is attached after
    // the bad text and so drawn after it, which makes it the probe for that state.
    ui.AttachControl(std::make_unique<fw::PanelControl>(fw::Rect(300, 300, 400, 400), kRed));
    auto image = Render(ui);
    EXPECT_GT(InkIn(*image, fw::Rect(10, 10, 200, 30).Scaled(s), kBlack), 0);
    EXPECT_TRUE(Near(image->Pixel(static_cast<int>(350 * s), static_cast<int>(350 * s)), kRed));
    fw::Rect bounds;
    // These are the first two bytes of a three-byte sequence, cut off by the end of the string.
    EXPECT_GT(ui.MeasureText(style, "\xE2\x88", bounds), 0.f);  // the replacement character
}

// The fractional scale puts edges between pixels, which the whole-number scales do not.
INSTANTIATE_TEST_SUITE_P(Scales, CairoRenderTest, ::testing::Values(1.f, 2.f, 0.75f));

TEST(CairoCanvasTest, ArcsRunClockwiseFromTwelveOClock) {
    fw::FontSet fonts;
    fw::CairoImage image(100, 100);
    cairo_t* cr = cairo_create(image.Surface());
    {
        fw::CairoCanvas canvas(cr, fonts, 1.f);
        // 0 .. 90 degrees: from the top to the right, through the upper right.
        canvas.DrawArc(kRed, 50, 50, 40, 0, 90, nullptr, 6);
    }
    cairo_destroy(cr);
    // The offset 28 is 40 times the cosine of 45 degrees, so the probe lies on the middle of the 6
    // wide stroke. Image y grows downwards, hence the minus for up.
    EXPECT_TRUE(Near(image.Pixel(50 + 28, 50 - 28), kRed, 60));  // 45 degrees
    EXPECT_EQ(image.Pixel(50 - 28, 50 - 28).A, 0);               // -45 degrees: nothing
    // Cairo's own angles start at three o'clock, so passing 0 to 90 through unchanged would put
    // ink here.
    EXPECT_EQ(image.Pixel(50 + 28, 50 + 28).A, 0);               // 135 degrees: nothing
}

TEST(CairoCanvasTest, BlendAndAlphaMultiply) {
    fw::FontSet fonts;
    fw::CairoImage image(10, 10);
    cairo_t* cr = cairo_create(image.Surface());
    {
        fw::CairoCanvas canvas(cr, fonts, 1.f);
        const fw::Blend half(0.5f);
        // Alpha 128 times the blend weight 0.5 gives 64. The image starts transparent, so the
        // pixel's alpha is that of the fill alone.
        canvas.FillRect(fw::Color(128, 255, 255, 255), fw::Rect(0, 0, 10, 10), &half);
    }
    cairo_destroy(cr);
    EXPECT_NEAR(image.Pixel(5, 5).A, 64, 2);
}

TEST(CairoCanvasTest, SvgFromMemoryRendersAndBadSvgIsReported) {
    const std::string doc =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
        "<rect x='0' y='0' width='40' height='20' fill='#00ff00'/></svg>";
    const fw::Svg svg = fw::Svg::FromMemory(doc);
    ASSERT_TRUE(svg.IsValid());
    EXPECT_FLOAT_EQ(svg.W(), 40.f);
    EXPECT_FLOAT_EQ(svg.H(), 20.f);
    EXPECT_FALSE(fw::Svg::FromMemory("not svg at all").IsValid());
    fw::FontSet fonts;
    fw::CairoImage image(100, 100);
    cairo_t* cr = cairo_create(image.Surface());
    {
        fw::CairoCanvas canvas(cr, fonts, 1.f);
        // The smaller of 100 / 40 and 100 / 20 wins, so the scale is 2.5 and the drawing covers y
        // 25 to 75. The probe at y 10 must stay transparent.
        canvas.DrawSvg(svg, fw::Rect(0, 0, 100, 100), nullptr);  // fitted: 100 x 50, centred
    }
    cairo_destroy(cr);
    EXPECT_TRUE(Near(image.Pixel(50, 50), fw::Color(255, 0, 255, 0)));
    EXPECT_EQ(image.Pixel(50, 10).A, 0);
    const std::string path = (std::filesystem::temp_directory_path() / "quelmar_svg_probe.png").string();
    EXPECT_TRUE(image.WritePng(path));
    // This overload throws if the file does not exist, so a failed write also fails the test here.
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::filesystem::remove(path);
}

TEST(FontSetTest, EmbeddedFontsLoadAndMissingOnesAreReported) {
    fw::FontSet fonts;
    // Load order matters: the first font loaded becomes the fallback that the last check expects.
    EXPECT_TRUE(fonts.Load("Roboto-Regular", "Roboto-Regular.ttf"));
    EXPECT_FALSE(fonts.Load("Nope", "nope.ttf"));
    EXPECT_TRUE(fonts.Has("Roboto-Regular"));
    EXPECT_FALSE(fonts.Has("Nope"));
    EXPECT_EQ(fonts.Find("Nope"), fonts.Find("Roboto-Regular"));  // falls back to the first
}

}  // namespace
}  // namespace morvelt::testing
