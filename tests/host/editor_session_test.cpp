// One whole session with the built module, as a user has it in a DAW: load,
// play, open the editor in a real window under Xvfb, save a preset from the
// preset bar, change a setting and load the preset back from the preset
// menu, switch the input mode and the window size from the settings menu,
// resize from the host, close the editor and keep playing, release. Run in
// the sanitizer build, it checks the whole plug-in for memory faults.
// Skipped (reported as skipped) only where no X server can be started.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor_input.h"
#include "editor_window.h"
#include "host_fixture.h"
#include "plugin_presets.h"
#include "run_loop.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

// The preset bar at 1x (design units): its elements' middles, and where the
// pop-up menus hang below their buttons: 1 pixel of border, then rows of
// 22 and separators of 9.
constexpr float kBarMiddle = 16.f;
constexpr float kNameField = 142.f;
constexpr float kSaveAs = 384.f;
constexpr float kSettings = 512.f;
constexpr float kMenuTop = 26.f + 1.f;
constexpr float kRow = 22.f;
constexpr float kSeparator = 9.f;
constexpr float RowMiddle(int rowsAbove, int separatorsAbove) {
    return kMenuTop + kRow * static_cast<float>(rowsAbove) + kSeparator * static_cast<float>(separatorsAbove) +
           kRow / 2;
}

bool AllFiniteWithinCeiling(const AudioBuffer& audio) {
    for (const std::vector<double>& channel : audio.channels) {
        for (const double v : channel) {
            if (!std::isfinite(v) || std::fabs(v) > Ceiling()) return false;
        }
    }
    return !audio.channels.empty();
}

class EditorSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestDisplay()) GTEST_SKIP() << "no X server could be started (Xvfb)";
        ASSERT_TRUE(host);
        ASSERT_TRUE(input.Ok()) << "the X server offers no XTest";
    }

    AudioBuffer Play(std::uint64_t seed, double seconds = 0.5) {
        const AudioBuffer in = VoiceLike(2, static_cast<std::size_t>(48000 * seconds), 48000, seed);
        return host.Render(in, 256, Precision::Float64, BlockSizes::Fixed(256));
    }
    void ClickAndSettle(float x, float y) {
        input.Click(*window, x, y);
        loop.RunFor(150);
    }

    Host host;
    EditorInput input;
    testhost::PollRunLoop loop;
    std::unique_ptr<testhost::EditorWindow> window;
};

TEST_F(EditorSessionTest, LoadPlayEditSavePresetsSwitchSettingsResizeAndClose) {
    ASSERT_TRUE(host.Start(48000, 256, Precision::Float64, 2));
    EXPECT_TRUE(AllFiniteWithinCeiling(Play(1)));

    window = std::make_unique<testhost::EditorWindow>(host->Controller(), loop);
    std::string error;
    ASSERT_TRUE(window->Open(&error)) << error;
    loop.RunFor(150);
    EXPECT_TRUE(AllFiniteWithinCeiling(Play(2)));  // playing while the editor is open

    // "Save as", a name, Return: the preset is saved and becomes current.
    host->SetNormalized(kAir, 0.25);
    ClickAndSettle(kSaveAs, kBarMiddle);
    input.Type("verse\n");
    ASSERT_TRUE(loop.RunUntil([&] {
        const auto names = testhost::QueryUserPresetNames(*host);
        return names && std::find(names->begin(), names->end(), "verse") != names->end();
    }));
    const auto current = testhost::QueryCurrentPreset(*host);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, "verse");
    EXPECT_FALSE(current->isFactory);

    // Another value, then the preset from the preset menu: "Factory presets",
    // a separator, "verse".
    host->SetNormalized(kAir, 0.75);
    ClickAndSettle(kNameField, kBarMiddle);
    ClickAndSettle(kNameField, RowMiddle(1, 1));
    EXPECT_TRUE(loop.RunUntil([&] { return std::fabs(host->Normalized(kAir) - 0.25) < 1e-9; }));

    // The settings menu: "Input: left channel only" sends the processed left
    // channel to both outputs.
    ClickAndSettle(kSettings, kBarMiddle);
    ClickAndSettle(kSettings + 30.f, RowMiddle(1, 0));
    const AudioBuffer leftOnly = Play(3);
    EXPECT_TRUE(AllFiniteWithinCeiling(leftOnly));
    ASSERT_EQ(leftOnly.ChannelCount(), 2u);
    EXPECT_EQ(leftOnly.channels[0], leftOnly.channels[1]);

    // "Window 1.5x" (after the two input rows, the log switch and two
    // separators, the fourth window row) asks the host for 813 x 714.
    ClickAndSettle(kSettings, kBarMiddle);
    ClickAndSettle(kSettings + 30.f, RowMiddle(6, 2));
    ASSERT_TRUE(loop.RunUntil([&] { return !window->ResizeRequests().empty(); }));
    EXPECT_EQ(window->ResizeRequests().back(), std::make_pair(813, 714));

    // The host resizes the window; the editor follows and still plays.
    EXPECT_EQ(window->ProposeSize(1084, 952), std::make_pair(1084, 952));
    loop.RunFor(150);
    host.Handler().ClearEvents();
    const double hp = host->Normalized(kHighPassOn);
    input.Click(*window, 48, 432);  // the "HP" pill, drawn at twice the size
    EXPECT_TRUE(loop.RunUntil([&] { return host->Normalized(kHighPassOn) != hp; }));
    EXPECT_TRUE(AllFiniteWithinCeiling(Play(4)));

    window->Close();
    loop.RunFor(50);
    EXPECT_TRUE(AllFiniteWithinCeiling(Play(5)));
    EXPECT_TRUE(testhost::DeleteUserPreset(*host, "verse"));
}

}  // namespace
}  // namespace morvelt::hosttest
