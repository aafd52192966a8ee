// The plug-in's whole editor rendered offscreen to PNG (what
// quelmar-editor-shot --plugin writes) at 0.75x, 1x and 2x: its size, and
// pixels that show the frame, the meters with their target band, the
// voice-floor grip, a slider's dot and the scrim where the design puts them.
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "framework/graphics/color.h"
#include "plugin/accent_colour.h"
#include "tools/editor-shot/plugin_shot.h"

namespace morvelt {
namespace {

struct Rgb {
    int r, g, b;
};

class Png {
public:
    explicit Png(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(surface_); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    bool Ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int W() const { return cairo_image_surface_get_width(surface_); }
    int H() const { return cairo_image_surface_get_height(surface_); }
    Rgb At(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }

private:
    cairo_surface_t* surface_;
};

Rgb Grey(int v) { return {v, v, v}; }
Rgb Of(const fw::Color& c) { return {c.R, c.G, c.B}; }
// A colour under a black overlay of `alpha`.
Rgb Darkened(const fw::Color& c, int alpha) {
    auto k = [alpha](int v) { return static_cast<int>(std::lround(v * (255.0 - alpha) / 255.0)); };
    return {k(c.R), k(c.G), k(c.B)};
}

class EditorShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("quelmar-editor-shot-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Render(const shot::PluginShotOptions& o, const std::string& name) {
        const std::string path = (dir / name).string();
        std::string error;
        EXPECT_TRUE(shot::RenderPluginEditor(o, path, &error)) << error;
        return path;
    }

    std::filesystem::path dir;
    const fw::Color accent = ResolveAccentColour(kDefaultAccentColourIndex, 255, std::nullopt);
};

// One probe: a point in design units and the colour expected there.
struct Probe {
    const char* what;
    float x, y;
    Rgb rgb;
};

void ExpectProbes(const Png& png, float scale, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
        const Rgb got = png.At(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
        EXPECT_NEAR(got.r, p.rgb.r, 2) << p.what << " at " << scale << "x";
        EXPECT_NEAR(got.g, p.rgb.g, 2) << p.what << " at " << scale << "x";
        EXPECT_NEAR(got.b, p.rgb.b, 2) << p.what << " at " << scale << "x";
    }
}

TEST_F(EditorShotTest, TheWholeEditorDrawsAtEveryScaleWithItsPartsInPlace) {
    for (const float scale : {0.75f, 1.f, 2.f}) {
        SCOPED_TRACE(scale);
        shot::PluginShotOptions o;
        o.drawScale = scale;
        o.params = {{1, 60}};  // "Bleed Reduction" 60 %: the dot at 0.6
        const Png png(Render(o, "editor.png"));
        ASSERT_TRUE(png.Ok());
        EXPECT_EQ(png.W(), std::lround(542 * scale));
        EXPECT_EQ(png.H(), std::lround(476 * scale));
        // Meters as the shot feeds them: input average -19 dB inside the
        // -20 +- 4 dB band (so the band's part of the bar is darkened), output
        // average -11.5 dB.
        ExpectProbes(png, scale,
                     {
                         {"window background", 5, 80, Grey(10)},
                         {"content panel", 20, 95, Grey(20)},
                         {"output meter trough above the bar", 476, 150, Grey(36)},
                         {"output meter bar", 476, 250, Of(accent)},
                         {"input meter bar below the band", 66, 280, Of(accent)},
                         {"input meter bar inside the band", 66, 217, Darkened(accent, 122)},
                         {"voice-floor grip at -50 dB", 85, 293.3f, Of(accent)},
                         {"bleed slider dot at 60 %", 148, 313 - 0.6f * 178, Grey(250)},
                     });
        // One unit tall: a whole pixel row from 1x up.
        if (scale >= 1.f) ExpectProbes(png, scale, {{"divider", 200, 304.5f, Grey(20 + (250 - 20) * 41 / 255)}});
    }
}

TEST_F(EditorShotTest, AtRestTheMetersAreEmptyAndBypassedTheScrimCoversTheSections) {
    shot::PluginShotOptions rest;
    rest.levels = false;
    const Png quiet(Render(rest, "rest.png"));
    ASSERT_TRUE(quiet.Ok());
    // The band's own faint fill (accent at 38 over the trough) is all the
    // input track shows; below it, only the trough.
    const Rgb trough = Grey(36);
    auto over = [](int below, int colour, int alpha) {
        return static_cast<int>(std::lround(below + (colour - below) * alpha / 255.0));
    };
    ExpectProbes(quiet, 1.f,
                 {
                     {"input trough", 66, 280, trough},
                     {"output trough", 476, 250, trough},
                     {"target band", 66, 217,
                      Rgb{over(36, accent.R, 38), over(36, accent.G, 38), over(36, accent.B, 38)}},
                 });

    shot::PluginShotOptions bypassed;
    bypassed.bypassed = true;
    bypassed.drawScale = 2.f;
    const Png scrim(Render(bypassed, "bypassed.png"));
    ASSERT_TRUE(scrim.Ok());
    const int panelUnderScrim = over(20, 10, 179);
    ExpectProbes(scrim, 2.f,
                 {
                     {"title row, above the scrim", 5, 40, Grey(10)},
                     {"content panel under the scrim", 20, 95, Grey(panelUnderScrim)},
                 });
}

}  // namespace
}  // namespace morvelt
