// The module's editor in a real top-level window under Xvfb, opened by the
// test host the way a Linux DAW opens it, driven by clicks sent with XTest.
// Skipped (reported as skipped) only where no X server can be started.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio_file.h"
#include "command_line.h"
#include "editor_input.h"
#include "editor_window.h"
#include "host_fixture.h"
#include "run_loop.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;
using testhost::EditEvent;

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestDisplay()) GTEST_SKIP() << "no X server could be started (Xvfb)";
        ASSERT_TRUE(host);
        ASSERT_TRUE(input.Ok()) << "the X server offers no XTest";
    }

    void Open() {
        window = std::make_unique<testhost::EditorWindow>(host->Controller(), loop);
        std::string error;
        ASSERT_TRUE(window->Open(&error)) << error;
        loop.RunFor(100);
    }

    // The edits the host has heard for `id`, as "B", "P=<value>" and "E".
    std::vector<std::string> EditsOf(Vst::ParamID id) {
        std::vector<std::string> edits;
        for (const EditEvent& e : host.Handler().Events()) {
            if (e.id != id) continue;
            if (e.kind == EditEvent::Kind::Begin) edits.push_back("B");
            if (e.kind == EditEvent::Kind::Perform) edits.push_back("P=" + std::to_string(e.value));
            if (e.kind == EditEvent::Kind::End) edits.push_back("E");
        }
        return edits;
    }
    int Ends(Vst::ParamID id) {
        int n = 0;
        for (const EditEvent& e : host.Handler().Events()) n += e.kind == EditEvent::Kind::End && e.id == id;
        return n;
    }
    bool WaitForEnds(Vst::ParamID id, int n) {
        return loop.RunUntil([&] { return Ends(id) >= n; });
    }

    Host host;
    EditorInput input;
    testhost::PollRunLoop loop;
    std::unique_ptr<testhost::EditorWindow> window;
};

// The pills' middles in design units.
constexpr float kHighPassPill[2] = {48, 432};
constexpr float kBypassPill[2] = {473, 59};

TEST_F(EditorWindowTest, AClickOnAPillReachesTheHostAsOneEdit) {
    Open();
    host.Handler().ClearEvents();
    const double before = host->Normalized(kHighPassOn);
    input.Click(*window, kHighPassPill[0], kHighPassPill[1]);
    ASSERT_TRUE(WaitForEnds(kHighPassOn, 1));
    const std::vector<std::string> expected = {"B", "P=" + std::to_string(1.0 - before), "E"};
    EXPECT_EQ(EditsOf(kHighPassOn), expected);
    EXPECT_EQ(host.Handler().Events().size(), 3u) << "edits of other parameters";
    EXPECT_EQ(host->Normalized(kHighPassOn), 1.0 - before);
}

TEST_F(EditorWindowTest, ARightClickOnAFilterPillOpensTheSlopeMenuAndLeavesItsFilterAlone) {
    Open();
    host.Handler().ClearEvents();
    const double before = host->Normalized(kHighPassOn);
    input.Click(*window, kHighPassPill[0], kHighPassPill[1], 3);
    loop.RunFor(150);
    // The band's slope menu hangs below the pill (442): a border of 1, rows
    // of 22; "24 dB/oct" is the fourth row.
    input.Click(*window, kHighPassPill[0], 442 + 1 + 3 * 22 + 11);
    ASSERT_TRUE(WaitForEnds(kHighPassSlope, 1));
    const std::vector<std::string> slope = {"B", "P=" + std::to_string(3.0 / 5.0), "E"};
    EXPECT_EQ(EditsOf(kHighPassSlope), slope);
    input.Click(*window, kBypassPill[0], kBypassPill[1]);  // a left click after it still works
    ASSERT_TRUE(WaitForEnds(kSoftBypass, 1));
    EXPECT_EQ(host->Normalized(kHighPassOn), before);
    for (const std::string& e : EditsOf(kHighPassOn)) EXPECT_NE(e[0], 'P') << "the right click sent a value";
}

// The height of a level on the input meter's track (144..304 for -54..+6
// dB); the track spans x 58..74, the voice-floor grip lies right of it.
float MeterY(float db) { return 144.f + (6.f - db) * 160.f / 60.f; }
int Count(const std::vector<std::string>& edits, const std::string& kind) {
    return static_cast<int>(std::count(edits.begin(), edits.end(), kind));
}

TEST_F(EditorWindowTest, TheVocalTargetIsDraggedOnTheInputMeterInOneGesture) {
    Open();
    host.Handler().ClearEvents();
    input.Drag(*window, 66, MeterY(-20), 66, MeterY(-30));
    ASSERT_TRUE(WaitForEnds(kVocalTarget, 1));
    const std::vector<std::string> edits = EditsOf(kVocalTarget);
    EXPECT_EQ(edits.front(), "B");
    EXPECT_EQ(edits.back(), "E");
    EXPECT_EQ(Count(edits, "B"), 1);
    EXPECT_GE(edits.size(), 4u);  // values along the way
    EXPECT_NEAR(host->Normalized(kVocalTarget), (-30.0 + 36.0) / 30.0, 0.01);
    EXPECT_TRUE(EditsOf(kVoiceFloor).empty());
}

TEST_F(EditorWindowTest, RightOfTheMetersTrackTheVoiceFloorTakesTheClick) {
    Open();
    host.Handler().ClearEvents();
    input.Click(*window, 84, MeterY(-15));
    ASSERT_TRUE(WaitForEnds(kVoiceFloor, 1));
    EXPECT_NEAR(host->Normalized(kVoiceFloor), (-15.0 + 80.0) / 80.0, 0.01);  // the floor jumped there
    EXPECT_TRUE(EditsOf(kVocalTarget).empty());
    // The grip now sits there: dragging it into the lowest 2 % switches the floor off.
    input.Drag(*window, 84, MeterY(-15) + 2, 84, 303);
    ASSERT_TRUE(WaitForEnds(kVoiceFloor, 2));
    EXPECT_EQ(host->Normalized(kVoiceFloor), 0.0);
}

TEST_F(EditorWindowTest, ATargetTypedIntoTheInputMeterReachesTheHost) {
    Open();
    host.Handler().ClearEvents();
    input.DoubleClick(*window, 66, 200);
    loop.RunFor(150);
    input.Type("-18.5\n");
    // The first click of the double click moved the target (one gesture), the
    // typed value is the second.
    ASSERT_TRUE(WaitForEnds(kVocalTarget, 2));
    EXPECT_NEAR(host->Normalized(kVocalTarget), (-18.5 + 36.0) / 30.0, 1e-9);
}

TEST_F(EditorWindowTest, TheAirSlidersDotAtItsDefaultTakesThePressUnderTheAirFreqKnob) {
    Open();
    ASSERT_EQ(host->Normalized(kAir), 0.0);
    host.Handler().ClearEvents();
    input.Click(*window, 312, 318);  // the dot spans 304..322; the knob starts at 314
    ASSERT_TRUE(WaitForEnds(kAir, 1));
    EXPECT_TRUE(EditsOf(kAirFreq).empty());
    // Beside the dot the knob keeps its clicks.
    input.Click(*window, 292, 340);
    ASSERT_TRUE(WaitForEnds(kAirFreq, 1));
}

TEST_F(EditorWindowTest, TheEditorClosesAndOpensAgainLeavingNothingBehind) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        Open();
        // The editor's X connection and the host's; the editor's frame clock and
        // the plug-in's idle timer, which runs on the frame's loop while the
        // editor is open (this host gives the plug-in no other run loop).
        EXPECT_EQ(loop.EventHandlerCount(), 2);
        EXPECT_EQ(loop.TimerCount(), 2);
        input.Click(*window, kBypassPill[0], kBypassPill[1]);
        ASSERT_TRUE(WaitForEnds(kSoftBypass, round));
        EXPECT_EQ(host->Normalized(kSoftBypass), round % 2 == 1 ? 1.0 : 0.0);
        window->Close();
        EXPECT_TRUE(loop.Empty());
        loop.RunFor(30);  // nothing of the editor is called any more
    }
}

TEST_F(EditorWindowTest, TheWindowManagersCloseRequestReachesTheHost) {
    Open();
    EXPECT_FALSE(window->CloseRequested());
    input.RequestClose(*window);
    EXPECT_TRUE(loop.RunUntil([&] { return window->CloseRequested(); }));
}

TEST_F(EditorWindowTest, HostResizesAreConstrainedAndTheEditorFollows) {
    Open();
    EXPECT_EQ(window->ProposeSize(2000, 1000), std::make_pair(1084, 952));
    ViewRect size;
    ASSERT_EQ(window->View()->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 1084);
    EXPECT_EQ(size.getHeight(), 952);
    loop.RunFor(100);
    // Drawn and hit at twice the scale: the pill is where the window shows it.
    host.Handler().ClearEvents();
    input.Click(*window, kHighPassPill[0], kHighPassPill[1]);
    ASSERT_TRUE(WaitForEnds(kHighPassOn, 1));
    EXPECT_EQ(window->ProposeSize(800, 600), std::make_pair(683, 600));
    EXPECT_EQ(window->ProposeSize(100, 100), std::make_pair(406, 357));
    loop.RunFor(100);
    // The corner grip's double click asks the host for the design size.
    input.DoubleClick(*window, 536, 470);
    ASSERT_TRUE(loop.RunUntil([&] { return !window->ResizeRequests().empty(); }));
    EXPECT_EQ(window->ResizeRequests().back(), std::make_pair(542, 476));
    EXPECT_EQ(window->Width(), 542);
    ASSERT_EQ(window->View()->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 542);
}

TEST_F(EditorWindowTest, AScreenScaleGivenBeforeOpeningSizesTheHostsWindow) {
    window = std::make_unique<testhost::EditorWindow>(host->Controller(), loop);
    window->SetContentScale(2.f);
    std::string error;
    ASSERT_TRUE(window->Open(&error)) << error;
    // The host sized its window by the stored size; the editor keeps its
    // logical size on the denser screen and asks for the window to follow.
    ASSERT_FALSE(window->ResizeRequests().empty());
    EXPECT_EQ(window->ResizeRequests().back(), std::make_pair(1084, 952));
    EXPECT_EQ(window->Width(), 1084);
    loop.RunFor(100);
    host.Handler().ClearEvents();
    input.Click(*window, kHighPassPill[0], kHighPassPill[1]);
    ASSERT_TRUE(WaitForEnds(kHighPassOn, 1));
    // The largest size grows with the screen scale.
    EXPECT_EQ(window->ProposeSize(5000, 5000), std::make_pair(2168, 1904));
}

// One pixel of a PNG as 0xRRGGBB.
std::uint32_t PixelOf(cairo_surface_t* png, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

TEST_F(EditorWindowTest, TheHostToolSavesScreenshotsAtEitherScale) {
    const std::string dir = std::filesystem::temp_directory_path() / ("quelmar-shot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        std::vector<std::string> extra;
        int w, h;
        float s;
    };
    for (const Case& c : {Case{{}, 542, 476, 1.f}, Case{{"--editor-size", "1084x952"}, 1084, 952, 2.f}}) {
        const std::string png = dir + "/shot.png";
        std::vector<std::string> args = {"--editor", "--screenshot", png};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(std::getenv("QUELMAR_MODULE"));
        std::ostringstream out, err;
        ASSERT_EQ(testhost::RunCommandLine(args, out, err), 0) << err.str();
        cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(image), c.w);
        EXPECT_EQ(cairo_image_surface_get_height(image), c.h);
        auto at = [&](float x, float y) {
            return PixelOf(image, static_cast<int>(x * c.s), static_cast<int>(y * c.s));
        };
        EXPECT_EQ(at(5, 80), 0x0A0A0Au);    // the window's background
        EXPECT_EQ(at(20, 95), 0x141414u);   // the content panel
        EXPECT_EQ(at(70, 240), 0x242424u);  // the input meter's trough (white at 18 on the panel)
        cairo_surface_destroy(image);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(EditorWindowTest, WhileASoundPlaysTheEditorShowsTheTrackColourAndTheNotch) {
    const std::string dir = std::filesystem::temp_directory_path() / ("quelmar-play-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // A steady 2.4 kHz tone: a howl the feedback reducer notches.
    testhost::AudioBuffer tone(1, 48000, 48000);
    for (std::size_t i = 0; i < tone.Frames(); ++i) {
        tone.channels[0][i] = 0.3 * std::sin(2.0 * M_PI * 2400.0 * static_cast<double>(i) / 48000.0);
    }
    const std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(testhost::WriteAudioFile(wav, tone, testhost::SampleFormat::Float32));
    const std::string png = dir + "/shot.png";
    std::ostringstream out, err;
    ASSERT_EQ(
        testhost::RunCommandLine({"--editor", "--screenshot", png, "--reaper-track", "3:Lead", "--reaper-colour",
                                  "3366CC", "--param", "Feedback Reduction=100", std::getenv("QUELMAR_MODULE"), wav},
                                 out, err),
        0)
        << err.str();
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    // "DAW color" took the track's colour: the "Feedback Reduction" slider's
    // fill; the notch depth meter is no longer empty (its track alone is
    // white at 18 on the panel).
    EXPECT_EQ(PixelOf(image, 230, 250), 0x3366CCu);
    EXPECT_NE(PixelOf(image, 230, 320), 0x242424u);
    cairo_surface_destroy(image);
    std::filesystem::remove_all(dir);
}

TEST(EditorCommandLine, TakesTheEditorOptionsAndRefusesStrayOnes) {
    testhost::RenderOptions o;
    std::string error;
    ASSERT_TRUE(testhost::ParseCommandLine({"--editor", "--editor-size", "1084x952", "--content-scale", "1.5",
                                            "--screenshot", "a.png", "--param", "Air=40", "m.vst3"},
                                           o, error))
        << error;
    EXPECT_TRUE(o.editor);
    EXPECT_EQ(o.module, "m.vst3");
    EXPECT_EQ(o.editorWidth, 1084);
    EXPECT_EQ(o.editorHeight, 952);
    EXPECT_EQ(o.contentScale, 1.5f);
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_EQ(o.parameters.size(), 1u);
    EXPECT_TRUE(o.play.empty());
    EXPECT_FALSE(o.reaperTrack);
    ASSERT_TRUE(testhost::ParseCommandLine(
        {"--editor", "--reaper-track", "12:Lead: vox", "--reaper-colour", "3366cc", "m.vst3", "in.wav"}, o, error))
        << error;
    EXPECT_EQ(o.play, "in.wav");
    EXPECT_TRUE(o.reaperTrack);
    EXPECT_EQ(o.reaperTrackNumber, 12);
    EXPECT_EQ(o.reaperTrackName, "Lead: vox");
    EXPECT_EQ(o.reaperTrackColour, 0x3366CC);
    const std::vector<std::vector<std::string>> refused = {
        {"--editor", "m.vst3", "in.wav", "out.wav"},               // no files with the editor
        {"--screenshot", "a.png", "m.vst3", "in.wav", "out.wav"},  // a screenshot needs the editor
        {"--editor", "--list", "m.vst3"},
        {"--editor", "--editor-size", "1084", "m.vst3"},
        {"--editor", "--editor-size", "0x476", "m.vst3"},
        {"--editor", "--editor-size", "542x", "m.vst3"},
        {"--editor", "--content-scale", "9", "m.vst3"},
        {"--editor", "--screenshot"},
        {"--editor", "--reaper-track", "Lead", "m.vst3"},
        {"--editor", "--reaper-track", "-1:Lead", "m.vst3"},
        {"--editor", "--reaper-track", "3:Lead", "--reaper-colour", "33CC", "m.vst3"},
        {"--editor", "--reaper-track", "3:Lead", "--reaper-colour", "GG66CC", "m.vst3"},
        {"--editor", "--reaper-colour", "3366CC", "m.vst3"},  // a colour needs the track
    };
    for (const auto& args : refused) {
        testhost::RenderOptions r;
        EXPECT_FALSE(testhost::ParseCommandLine(args, r, error)) << args[1];
    }
}

}  // namespace
}  // namespace morvelt::hosttest
