// The editor's window size: the limits and aspect of every requested size,
// the user's window scale and the host's resizes.

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using testing::FakeEditorLink;

// Comparisons with NaN are false, so a plain minimum or maximum test can let it through. That is
// why it gets its own cases beside infinity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One request and what must come back. The function changes width and height in place, and
// unchanged is its return value: true only if neither side was altered.
struct ConstrainCase {
    int w, h;
    float screenScale;
    int expectW, expectH;
    bool unchanged;
};

TEST(EditorSize, ConstrainWindowSizeLimitsAndRestoresTheAspect) {
    // The limits are 406 x 357 and 1084 x 952. After limiting, the side that is too long for the
    // aspect is recomputed and rounded. 800 x 600 is too wide, so the width becomes 600 x 542 /
    // 476 = 683. 600 x 600 is too high, so the height becomes 600 x 476 / 542 = 527.
    const ConstrainCase cases[] = {
        {542, 476, 1.0f, 542, 476, true},
        {406, 357, 1.0f, 406, 357, true},
        {2000, 1000, 1.0f, 1084, 952, false},
        {800, 600, 1.0f, 683, 600, false},
        {300, 300, 1.0f, 406, 357, false},
        {1084, 952, 1.0f, 1084, 952, true},
        // Inside the limits but off the aspect: one side is recomputed.
        {600, 600, 1.0f, 600, 527, false},
        {801, 703, 1.0f, 800, 703, false},
        // The maximum follows a screen scale above 1; the minimum never does.
        {5000, 5000, 2.0f, 2168, 1904, false},
        {2168, 1904, 2.0f, 2168, 1904, true},
        {300, 300, 2.0f, 406, 357, false},
        {5000, 5000, 1.5f, 1626, 1428, false},
        // A screen scale below 1 leaves the maximum alone.
        {5000, 5000, 0.5f, 1084, 952, false},
        // Unusable screen scales count as 1.
        {5000, 5000, 0.0f, 1084, 952, false},
        {5000, 5000, -2.0f, 1084, 952, false},
        {5000, 5000, kNaN, 1084, 952, false},
        {5000, 5000, kInf, 1084, 952, false},
        // Extremes of int arrive inside the limits.
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1.0f, 407, 357, false},
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1.0f, 406, 357, false},
    };
    for (const ConstrainCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at " << c.screenScale);
        // Copies, since the call overwrites its arguments and the case is const.
        int w = c.w;
        int h = c.h;
        EXPECT_EQ(ConstrainEditorSize(w, h, c.screenScale), c.unchanged);
        EXPECT_EQ(w, c.expectW);
        EXPECT_EQ(h, c.expectH);
    }
}

TEST(EditorSize, AHugeScreenScaleSaturatesInsteadOfOverflowing) {
    // At this scale the upper limit lies far beyond the range of int. By the aspect, the height
    // below calls for a width of about 1.22e9, which still fits. A limit that wrapped round would
    // show as a negative or tiny side.
    int w = std::numeric_limits<int>::max();
    int h = std::numeric_limits<int>::max() / 2;
    ConstrainEditorSize(w, h, 1e30f);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // The cast avoids an integer division, which would give 1 instead of about 1.139.
    EXPECT_NEAR(static_cast<double>(w) / h, 542.0 / 476.0, 1e-3);
}

class EditorSizeOnPlugin : public ::testing::Test {
protected:
    std::unique_ptr<MorveltDeFeedback> plugin = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    FakeEditorLink editor;
};

TEST_F(EditorSizeOnPlugin, ConstrainUsesTheOpenEditorsScreenScaleElseTheLastOneSeen) {
    int w = 5000, h = 5000;
    // No editor is attached yet, so this stored value applies: the widest window is 1084 x 2 =
    // 2168.
    plugin->screenScale = 2.0f;
    plugin->ConstrainWindowSize(w, h);
    EXPECT_EQ(w, 2168);

    editor.screenScale = 1.0f;
    // From here the editor's own scale of 1 takes precedence over the stored 2, and the limit
    // falls back to 1084.
    plugin->AttachEditor(&editor);
    w = 5000, h = 5000;
    plugin->ConstrainWindowSize(w, h);
    EXPECT_EQ(w, 1084);
}

TEST_F(EditorSizeOnPlugin, SetWindowScaleResizesTheOpenEditorAndAsksTheWindowToFollow) {
    plugin->AttachEditor(&editor);
    // The scale asked for is first turned into a whole, limited window size, and the draw scale is
    // the smaller ratio of that size to the design. 4.0 is held at 1084 x 952 and gives 2. 0.1 is
    // raised to 406 x 357, where 406 / 542 is just below 357 / 476.
    const struct {
        float scale;
        float drawScale;
    } cases[] = {{0.75f, 0.75f}, {1.0f, 1.0f}, {1.25f, 595.0f / 476.0f}, {1.5f, 1.5f}, {2.0f, 2.0f},
                 {4.0f, 2.0f}, {0.1f, 406.0f / 542.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // Emptied for each case, so that the count of one below belongs to this call alone.
        editor.resizes.clear();
        plugin->SetWindowScale(c.scale);
        ASSERT_EQ(editor.resizes.size(), 1u);
        // The design size is the same at every scale, and only the draw scale carries the change.
        EXPECT_EQ(editor.resizes[0].designWidth, 542);
        EXPECT_EQ(editor.resizes[0].designHeight, 476);
        EXPECT_FLOAT_EQ(editor.resizes[0].drawScale, c.drawScale);
        EXPECT_TRUE(editor.resizes[0].followPlatformWindow);
    }
    // 0.75: 406.5 and 357 round to 407 x 357, drawn at min(357/476, 407/542).
    plugin->SetWindowScale(0.75f);
    // Exact equality on purpose: 407 / 542 is about 0.7509, so the height's ratio of 0.75 must be
    // the one taken.
    EXPECT_EQ(editor.resizes.back().drawScale, 357.0f / 476.0f);

    editor.resizes.clear();
    plugin->SetWindowScale(kNaN);
    plugin->SetWindowScale(kInf);
    plugin->SetWindowScale(-kInf);
    // Scales that are not finite are dropped entirely, unlike 4.0 or 0.1, which are brought inside
    // the limits.
    EXPECT_TRUE(editor.resizes.empty());
}

TEST_F(EditorSizeOnPlugin, SetWindowScaleWithoutAnEditorStoresNothing) {
    plugin->SetWindowScale(2.0f);
    // Still the default size, not 1084 x 952.
    EXPECT_EQ(plugin->EditorWidth(), 542);
    EXPECT_EQ(plugin->EditorHeight(), 476);
}

TEST_F(EditorSizeOnPlugin, HostWindowResizedWithoutAnEditorChangesNothing) {
    plugin->HostWindowResized(813, 714);
    EXPECT_EQ(plugin->EditorWidth(), 542);
    EXPECT_EQ(plugin->EditorHeight(), 476);
    EXPECT_EQ(plugin->screenScale.load(), 1.0f);
}

TEST_F(EditorSizeOnPlugin, HostWindowResizedFollowsTheHostWithoutMovingTheWindow) {
    // Differs from the plug-in's stored scale of 1, so the check below shows that the resize takes
    // it over from the editor.
    editor.screenScale = 2.0f;
    plugin->AttachEditor(&editor);
    // 1626 x 1428 physical at screen scale 2: draw scale 1.5.
    plugin->HostWindowResized(1626, 1428);
    EXPECT_EQ(plugin->screenScale.load(), 2.0f);
    ASSERT_EQ(editor.resizes.size(), 1u);
    EXPECT_FLOAT_EQ(editor.resizes[0].drawScale, 1.5f);
    // The host has already sized the window. Asking the window to follow as well would resize it a
    // second time.
    EXPECT_FALSE(editor.resizes[0].followPlatformWindow);
    EXPECT_EQ(plugin->EditorWidth(), 1626);
    EXPECT_EQ(plugin->EditorHeight(), 1428);

    // The host's proposal is constrained before it is taken.
    plugin->HostWindowResized(9000, 9000);
    EXPECT_EQ(plugin->EditorWidth(), 2168);
    EXPECT_EQ(plugin->EditorHeight(), 1904);
    // 2168 physical pixels at screen scale 2 are 1084 logical ones, twice the design width.
    EXPECT_FLOAT_EQ(editor.resizes.back().drawScale, 2.0f);

    // Within the tolerance the drawing stays, but the size is stored.
    editor.screenScale = 1.0f;
    // The size below asks for a draw scale of 1. An offset of 0.0009 is tolerated and 0.0011 is
    // not, so the two values bracket the threshold.
    editor.drawScale = 1.0009f;
    editor.resizes.clear();
    plugin->HostWindowResized(542, 476);
    EXPECT_TRUE(editor.resizes.empty());
    EXPECT_EQ(plugin->EditorWidth(), 542);
    editor.drawScale = 1.0011f;
    plugin->HostWindowResized(542, 476);
    ASSERT_EQ(editor.resizes.size(), 1u);
    EXPECT_EQ(editor.resizes[0].drawScale, 1.0f);
}

TEST_F(EditorSizeOnPlugin, UnusableEditorScreenScalesCountAsOne) {
    for (float s : {0.0f, -1.0f, kNaN, kInf}) {
        SCOPED_TRACE(s);
        editor.screenScale = s;
        // Put back to 1 on every pass, so that the 1.5 asked for is outside the tolerance and a
        // resize is recorded each time.
        editor.drawScale = 1.0f;
        editor.resizes.clear();
        plugin->AttachEditor(&editor);
        plugin->HostWindowResized(813, 714);
        // The unusable value must not be stored either, or later size limits would be worked out
        // from it.
        EXPECT_EQ(plugin->screenScale.load(), 1.0f);
        ASSERT_EQ(editor.resizes.size(), 1u);
        EXPECT_FLOAT_EQ(editor.resizes[0].drawScale, 1.5f);
        // With the scale taken as 1, 813 x 714 is inside the limits and on the aspect, so it is
        // stored as it came.
        EXPECT_EQ(plugin->EditorWidth(), 813);
    }
}

}  // namespace
}  // namespace morvelt
