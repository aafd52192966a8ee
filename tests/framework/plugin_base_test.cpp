#include "framework/plugin_base.h"

#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/graphics/ui_thread.h"
#include "support/recording_plugin.h"
#include "support/vst3_fakes.h"

namespace morvelt::fw {
namespace {

using testing::FakeEditorLink;
using testing::RecordingPlugin;

// Logs edit calls in order as a letter and an index. The values go into a separate list, so the
// order can be compared without comparing doubles.
class RecordingHost : public HostCallbacks {
public:
    std::vector<std::pair<char, int>> calls;
    std::vector<double> performed;
    int dirty = 0;
    void BeginEdit(int i) override { calls.emplace_back('b', i); }
    void PerformEdit(int i, double v) override {
        calls.emplace_back('p', i);
        performed.push_back(v);
    }
    void EndEdit(int i) override { calls.emplace_back('e', i); }
    void MarkDirty() override { ++dirty; }
    Steinberg::FUnknown* ComponentHandler() const override { return nullptr; }
    Steinberg::tresult InitializeFramework(Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
};

TEST(PluginBase, EditorGestureReachesTheHostAndTheUiHook) {
    RecordingPlugin plugin;
    RecordingHost host;
    plugin.AttachHost(&host);
    plugin.BeginEditFromUi(0);
    // Editor and host speak in normalized values: 1.5 is limited to 1.0, the host is told 1.0 and
    // the parameter ends at 24 in plain units.
    plugin.SetParameterFromUi(0, 1.5);  // limited to 1
    plugin.SetParameterFromUi(0, std::numeric_limits<double>::quiet_NaN());  // ignored
    plugin.EndEditFromUi(0);
    plugin.BeginEditFromUi(7);  // unknown index: nothing
    // One perform entry proves that NaN never reached the host, and no second begin shows that
    // index 7 was dropped; the plug-in has indexes 0 to 2.
    const std::vector<std::pair<char, int>> expected = {{'b', 0}, {'p', 0}, {'e', 0}};
    EXPECT_EQ(host.calls, expected);
    ASSERT_EQ(host.performed.size(), 1u);
    EXPECT_EQ(host.performed[0], 1.0);
    EXPECT_EQ(plugin.GetParam(0)->Value(), 24.0);
    ASSERT_EQ(plugin.uiChanges.size(), 1u);
    EXPECT_EQ(plugin.uiChanges[0], std::make_pair(0, ParamSource::Ui));
    plugin.MarkHostDirty();
    EXPECT_EQ(host.dirty, 1);
}

TEST(PluginBase, HostChangesUpdateTheEditorAndTheUiHook) {
    RecordingPlugin plugin;
    FakeEditorLink editor;
    // Changes the value before an editor exists. The later count of one shows that attaching does
    // not replay it.
    EXPECT_TRUE(plugin.SetParameterFromHost(2, 0.0));  // no editor: fine
    plugin.AttachEditor(&editor);
    EXPECT_TRUE(plugin.SetParameterFromHost(2, 1.0));
    // Index 3 is one past the last parameter and infinity is no usable value; both report false
    // and leave no trace in the editor.
    EXPECT_FALSE(plugin.SetParameterFromHost(3, 0.5));
    EXPECT_FALSE(plugin.SetParameterFromHost(2, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(plugin.GetParam(2)->Value(), 2.0);
    ASSERT_EQ(editor.parameterValues.size(), 1u);
    EXPECT_EQ(editor.parameterValues[0], std::make_pair(2, 1.0));
    EXPECT_EQ(plugin.uiChanges.back(), std::make_pair(2, ParamSource::Host));
}

TEST(PluginBase, UnserializeAppliesValidValuesAndAnnouncesARecallForEveryParameter) {
    RecordingPlugin source;
    // Each value differs from its default of 0, 0 and 1, so the target can match only if the
    // recall really applied them.
    source.GetParam(0)->Set(-6.0);
    source.GetParam(1)->Set(1.0);
    source.GetParam(2)->Set(2.0);
    ByteChunk chunk;
    ASSERT_TRUE(source.SerializeParams(chunk));
    // Three parameters at 8 bytes each, stored as doubles.
    ASSERT_EQ(chunk.Size(), 24);

    RecordingPlugin target;
    FakeEditorLink editor;
    target.AttachEditor(&editor);
    // The result is the position after the last value read, where a caller can go on reading its
    // own data.
    EXPECT_EQ(target.UnserializeParams(chunk, 0, 3), 24);
    EXPECT_EQ(target.GetParam(0)->Value(), -6.0);
    EXPECT_EQ(target.GetParam(1)->Value(), 1.0);
    EXPECT_EQ(target.GetParam(2)->Value(), 2.0);
    ASSERT_EQ(target.uiChanges.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target.uiChanges[i], std::make_pair(i, ParamSource::Recall));
    EXPECT_EQ(editor.parameterValues.size(), 3u);

    // Out of range, off-step and non-finite values.
    ByteChunk odd;
    odd.PutDoubleLE(std::numeric_limits<double>::quiet_NaN());
    odd.PutDoubleLE(0.7);
    odd.PutDoubleLE(99.0);
    // A bad value does not stop the recall: the position still moves past all three, and each
    // value is handled on its own.
    EXPECT_EQ(target.UnserializeParams(odd, 0, 3), 24);
    EXPECT_EQ(target.GetParam(0)->Value(), -6.0);  // kept
    EXPECT_EQ(target.GetParam(1)->Value(), 1.0);   // rounded
    EXPECT_EQ(target.GetParam(2)->Value(), 2.0);   // limited

    // Not all values inside the chunk: nothing changes, nothing announced.
    target.uiChanges.clear();
    ByteChunk shortChunk;
    shortChunk.PutDoubleLE(5.0);
    // Two values need 16 bytes but the chunk holds 8. The readable 5.0 must not be applied either,
    // so the size has to be checked before the first value is set.
    EXPECT_EQ(target.UnserializeParams(shortChunk, 0, 2), -1);
    EXPECT_EQ(target.UnserializeParams(chunk, -8, 1), -1);
    EXPECT_EQ(target.GetParam(0)->Value(), -6.0);
    EXPECT_TRUE(target.uiChanges.empty());
}

TEST(PluginBase, EditorQueriesWithAndWithoutAnEditor) {
    RecordingPlugin plugin;
    EXPECT_FALSE(plugin.EditorOpen());
    EXPECT_EQ(plugin.EditorDrawScale(), 1.0f);
    EXPECT_EQ(plugin.EditorScreenScale(), 1.0f);
    // Without an editor the size comes from the configuration, and both scales read as 1.
    EXPECT_EQ(plugin.EditorWidth(), 300);
    EXPECT_EQ(plugin.EditorHeight(), 200);
    const int payload = 7;
    plugin.SendControlMessage(100, 8001, sizeof payload, &payload);  // discarded

    FakeEditorLink editor;
    editor.drawScale = 1.5f;
    editor.screenScale = 2.0f;
    plugin.AttachEditor(&editor);
    EXPECT_TRUE(plugin.EditorOpen());
    EXPECT_EQ(plugin.EditorDrawScale(), 1.5f);
    EXPECT_EQ(plugin.EditorScreenScale(), 2.0f);
    plugin.SendControlMessage(100, 8001, sizeof payload, &payload);
    plugin.SendControlValue(108, 0.25);
    // One message, not two: what was sent before the editor attached was not kept for later.
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.messages[0].msgTag, 8001);
    EXPECT_EQ(editor.controlValues.size(), 1u);
    plugin.DetachEditor();
    EXPECT_FALSE(plugin.EditorOpen());
}

// A host may save or recall on any thread while the UI thread resizes or
// closes the editor: the scales other threads read are the copy the editor
// reports, never a call into the editor.
TEST(PluginBase, EditorScalesComeFromTheCopyTheEditorReports) {
    RecordingPlugin plugin;
    FakeEditorLink editor;
    editor.drawScale = 1.5f;
    editor.screenScale = 2.0f;
    plugin.EditorScalesChanged(3.0f, 3.0f);  // no editor attached: ignored
    // The OpenEditor readers return 0 when nothing is open, while EditorDrawScale falls back to 1,
    // so a caller can tell a closed editor from one at scale 1.
    EXPECT_EQ(plugin.OpenEditorDrawScale(), 0.0f);
    plugin.AttachEditor(&editor);
    // Attaching takes the first copy of both scales from the editor.
    EXPECT_EQ(plugin.OpenEditorDrawScale(), 1.5f);
    EXPECT_EQ(plugin.OpenEditorScreenScale(), 2.0f);
    editor.drawScale = 0.75f;  // not reported: the copy stands
    EXPECT_EQ(plugin.EditorDrawScale(), 1.5f);
    plugin.EditorScalesChanged(0.75f, 2.0f);
    float seen = 0.0f;
    // The join orders the write to seen before the check below reads it.
    std::thread saver([&] { seen = plugin.EditorDrawScale(); });
    saver.join();
    EXPECT_EQ(seen, 0.75f);
    plugin.DetachEditor();
    EXPECT_EQ(plugin.OpenEditorDrawScale(), 0.0f);
    EXPECT_EQ(plugin.OpenEditorScreenScale(), 0.0f);
    EXPECT_EQ(plugin.EditorDrawScale(), 1.0f);
}

// A recall on the host's loader thread while no editor is attached yet (one
// may be opening) still leaves the resend to the UI thread's next tick.
TEST(PluginBase, ARecallOffTheUiThreadBeforeTheEditorAttachesIsResent) {
    // Names the test's own thread as the UI thread, so the loader counts as a different one.
    MarkUiThread();
    RecordingPlugin plugin;
    const std::vector<double> values(static_cast<std::size_t>(plugin.NParams()), 0.0);
    std::thread loader([&] { plugin.ApplyParamValues(values.data(), plugin.NParams()); });
    loader.join();
    FakeEditorLink editor;
    plugin.AttachEditor(&editor);
    // Attaching alone sends nothing; the resend waits for the deferred work, which clears its
    // request so that a second run sends no more.
    EXPECT_TRUE(editor.parameterValues.empty());
    plugin.RunDeferredEditorWork();
    EXPECT_EQ(editor.parameterValues.size(), static_cast<std::size_t>(plugin.NParams()));
    plugin.RunDeferredEditorWork();  // once
    EXPECT_EQ(editor.parameterValues.size(), static_cast<std::size_t>(plugin.NParams()));
    plugin.DetachEditor();
}

TEST(PluginBase, ChannelLayoutsComeFromTheConfiguration) {
    RecordingPlugin plugin;
    const std::vector<ChannelIo> expected = {{1, 1}, {2, 2}};
    EXPECT_EQ(plugin.ChannelLayouts(), expected);
    // The declared counts are the largest over the layouts, here from 2-2.
    EXPECT_EQ(plugin.NInChansDeclared(), 2);
    EXPECT_EQ(plugin.NOutChansDeclared(), 2);
    // Extra spaces are skipped, and entries that are not number-number, such as "x-2" and "3", are
    // dropped without ending the parse.
    EXPECT_EQ(ParseChannelIo(" 1-1  x-2 2-2 3"), expected);
    // Each part takes one byte, so the middle 0x0D reads as 13.
    EXPECT_EQ(VersionString(0x000D00), "0.13.0");
}

}  // namespace
}  // namespace morvelt::fw
