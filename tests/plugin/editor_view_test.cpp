// The editor's view as the host gets it from the edit controller, without a
// window (the real window is tests/host/editor_window_test.cpp), and the
// parameters as the editor sees them through the plug-in.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/graphics/editor_delegate.h"
#include "plugin/morvelt_defeedback.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "support/quelmar_instance.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using namespace Steinberg;

// The component's reference count now.
uint32 References(fw::Vst3Plugin* wrapper) {
    // release() returns the count left after its own decrement, so the pair reads the count and
    // leaves it as it was. The caller must already hold a reference, or the release would be the
    // last one.
    wrapper->addRef();
    return wrapper->release();
}

TEST(EditorView, TheControllerMakesTheEditorViewForEditorOnly) {
    testing::QuelmarInstance q;
    EXPECT_EQ(q.controller->createView("settings"), nullptr);
    EXPECT_EQ(q.controller->createView(nullptr), nullptr);
    IPlugView* view = q.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultTrue);
    // A successful query hands out a reference of its own, which has to be released as well as the
    // one from createView, or the view would outlive the test.
    void* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &scaling), kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(scaling)->release();
    // Not attached: a window that does not exist is refused.
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    // Neither making the view nor the refused attach counts as opening the editor.
    EXPECT_FALSE(q.plugin->EditorOpen());
    view->release();
}

TEST(EditorView, AnswersQueriesAndRefusesANullOutPointer) {
    testing::QuelmarInstance q;
    IPlugView* view = q.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->queryInterface(IPlugView::iid, nullptr), kInvalidArgument);
    // Starts as a non-null address, so the null found after the failed query shows that the call
    // cleared it.
    void* other = &other;
    EXPECT_EQ(view->queryInterface(IPlugFrame::iid, &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
    // FUnknown is the view itself, with a reference for the caller.
    void* unknown = nullptr;
    ASSERT_EQ(view->queryInterface(FUnknown::iid, &unknown), kResultOk);
    EXPECT_EQ(unknown, static_cast<void*>(view));
    // The count of 1 left here is the reference from createView, which the last release gives up.
    EXPECT_EQ(static_cast<FUnknown*>(unknown)->release(), 1u);
    view->release();
}

TEST(EditorView, SizesGoThroughThePluginsWindowRules) {
    testing::QuelmarInstance q;
    IPlugView* view = q.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 542);
    EXPECT_EQ(size.getHeight(), 476);
    // One and a half times 542 x 476, set after the view was made: getSize has to answer with the
    // plug-in's present size, not the one at creation.
    q.plugin->SetEditorSize(813, 714);  // e.g. from a restored state
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 813);
    struct Case {
        int w, h, expectW, expectH;
    };
    // The smaller of the two side ratios sets the scale, held between 0.75 and 2. For 800 x 600,
    // 600/476 = 1.26 is below 800/542 = 1.48, so the width becomes 542 * 1.26 = 683. 2000 x 1000
    // would give 2.1 and is held at 2, and 300 x 300 would give 0.55 and is raised to 0.75.
    for (const Case& c : {Case{2000, 1000, 1084, 952}, Case{800, 600, 683, 600}, Case{300, 300, 406, 357},
                          Case{542, 476, 542, 476}}) {
        // The origin is not zero, so a mix-up of right with width or bottom with height would
        // show.
        ViewRect proposal(10, 20, 10 + c.w, 20 + c.h);
        EXPECT_EQ(view->checkSizeConstraint(&proposal), kResultTrue);
        EXPECT_EQ(proposal.left, 10);
        EXPECT_EQ(proposal.getWidth(), c.expectW) << c.w << " x " << c.h;
        EXPECT_EQ(proposal.getHeight(), c.expectH) << c.w << " x " << c.h;
    }
    view->release();
}

TEST(EditorView, AViewKeepsTheComponentAliveUntilTheHostReleasesIt) {
    testing::QuelmarInstance q;
    // Only the difference from this baseline is checked, so the test does not depend on how many
    // references the fixture holds.
    const uint32 before = References(q.wrapper);
    IPlugView* view = q.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(References(q.wrapper), before + 1);
    view->release();
    EXPECT_EQ(References(q.wrapper), before);
}

TEST(EditorView, OneEditorAtATime) {
    testing::QuelmarInstance q;
    testing::FakeEditorLink open;
    // An attached link is enough to make createView refuse. It is detached below before the second
    // attempt.
    q.plugin->AttachEditor(&open);
    EXPECT_EQ(q.controller->createView(Vst::ViewType::kEditor), nullptr);
    q.plugin->DetachEditor();
    IPlugView* view = q.controller->createView(Vst::ViewType::kEditor);
    EXPECT_NE(view, nullptr);
    // EXPECT_NE lets the test run on after a failure, so the pointer can still be null here.
    if (view) view->release();
}

TEST(EditorView, ThePluginDescribesItsParametersToTheEditor) {
    testing::QuelmarInstance q;
    const fw::EditorDelegate& d = *q.plugin;
    EXPECT_EQ(d.NParams(), 24);
    EXPECT_EQ(d.ParamName(0), "Input");
    EXPECT_EQ(d.ParamLabel(0), "dB");
    EXPECT_FALSE(d.ParamStepped(0));
    // The display call takes a normalized value, so the plain 9000 is converted first.
    EXPECT_EQ(d.ParamDisplayTextWithLabel(11, d.ParamToNormalized(11, 9000)), "9000 Hz");
    // An enumeration: its texts, whole steps, and typed texts read back.
    EXPECT_TRUE(d.ParamStepped(22));
    ASSERT_EQ(d.ParamNumDisplayTexts(22), 6);
    EXPECT_EQ(d.ParamDisplayTextAt(22, 2), "18 dB/oct");
    double plain = 0;
    ASSERT_TRUE(d.ParamTextToValue(22, "36 dB/oct", plain));
    // The plain value of an enumeration is the position of its text, counted from 0 as in
    // ParamDisplayTextAt.
    EXPECT_EQ(plain, 4.0);
    EXPECT_EQ(d.ParamNumDisplayTexts(0), 0);
    ASSERT_TRUE(d.ParamTextToValue(13, "-30 dB", plain));
    EXPECT_EQ(plain, -30.0);
    EXPECT_FALSE(d.ParamTextToValue(13, "loud", plain));
    // Going to normalized and back may round, so this comparison allows a few units in the last
    // place.
    EXPECT_DOUBLE_EQ(d.ParamFromNormalized(13, d.ParamToNormalized(13, -30)), -30.0);
    EXPECT_EQ(d.ParamValue(21), q.plugin->ParamValue(ParameterIndex::BeefKnob));
    // Unknown indices: neutral answers.
    for (int i : {-1, 24}) {
        // With 24 parameters the valid indices are 0 to 23, so -1 and 24 are the nearest ones
        // outside on either side.
        EXPECT_EQ(d.ParamName(i), "");
        EXPECT_EQ(d.ParamValue(i), 0.0);
        EXPECT_EQ(d.ParamNumDisplayTexts(i), 0);
        EXPECT_FALSE(d.ParamTextToValue(i, "1", plain));
    }
}

}  // namespace
}  // namespace morvelt
