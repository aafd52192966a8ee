// The current preset, applying a preset's state, and the user preset
// operations on a presets folder under a private XDG_DATA_HOME.

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/graphics/ui_thread.h"
#include "framework/host_callbacks.h"
#include "plugin/morvelt_defeedback.h"
#include "plugin/state_chunk.h"
#include "services/presets/preset_store.h"
#include "support/private_user_folder.h"
#include "support/state_chunk_builder.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using testing::ChunkBuilder;
using testing::DistinctValues;
using testing::FakeEditorLink;
using testing::Values;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kInput = ToIndex(ParameterIndex::Input);
constexpr int kOutput = ToIndex(ParameterIndex::Output);
constexpr int kLowPass = ToIndex(ParameterIndex::LowPass);
constexpr int kAirFreq = ToIndex(ParameterIndex::AirFreq);
constexpr int kBleed = ToIndex(ParameterIndex::BleedReduction);
constexpr int kHighPassSlope = ToIndex(ParameterIndex::HighPassSlope);
constexpr int kLowPassSlope = ToIndex(ParameterIndex::LowPassSlope);

// Applying a preset sends every value to the host as a normalised edit,
// which the parameter takes back: a mapped value may move in its last bits.
::testing::AssertionResult SameValues(const std::vector<double>& a, const std::vector<double>& b) {
    // The sizes come first because the loop indexes b with positions taken from a.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The comparison is negated so that a NaN on either side counts as a difference. The
        // tolerance is absolute up to 1 and relative above it: a value of 20000 may move by 2e-5.
        if (!(std::fabs(a[i] - b[i]) <= 1e-9 * std::max(1.0, std::fabs(b[i])))) {
            return ::testing::AssertionFailure() << "value " << i << ": " << a[i] << " and " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The host's side of the edit gestures, in order.
class RecordingHost final : public fw::HostCallbacks {
public:
    // The value has a meaning for 'p' only; begin and end entries carry 0.
    struct Edit {
        char kind;  // 'b' begin, 'p' perform, 'e' end
        int index;
        double value;
    };
    std::vector<Edit> edits;
    void BeginEdit(int i) override { edits.push_back({'b', i, 0}); }
    void PerformEdit(int i, double v) override { edits.push_back({'p', i, v}); }
    void EndEdit(int i) override { edits.push_back({'e', i, 0}); }
    // Not recorded, so the size of edits counts gesture calls and nothing else.
    void MarkDirty() override {}
    Steinberg::FUnknown* ComponentHandler() const override { return nullptr; }
    Steinberg::tresult InitializeFramework(Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
};

// An open editor that notes the input mode each time the loader updates
// the controls (in the middle of a load).
class ModeWatchingEditor final : public fw::EditorLink {
public:
    // The editor keeps a reference, so the plug-in must outlive it.
    explicit ModeWatchingEditor(const MorveltDeFeedback& p) : plugin(p) {}
    float DrawScale() const override { return 1.0f; }
    float ScreenScale() const override { return 1.0f; }
    void Resize(int, int, float, bool) override {}
    void SendControlMessage(int, int, int, const void*) override {}
    void SendControlValue(int, double) override {}
    // The mode is read during the call, which catches a value that the loader sets and puts back
    // before it returns.
    void SendParameterValue(int, double) override { modes.push_back(plugin.leftChannelOnly.load()); }
    const MorveltDeFeedback& plugin;
    std::vector<std::int32_t> modes;
};

// A private per-user folder: a scratch folder for the test, so the presets
// folder is <scratch>/Quelmar/presets.
class PresetsTest : public ::testing::Test {
protected:
    // The order matters: the private folder is in place before the plug-in is made, so whatever
    // the constructor looks up under the user folder lands in the scratch folder.
    void SetUp() override {
        fw::MarkUiThread();
        scratch = testing::MakeScratchFolder("quelmar-presets");
        // A fatal failure here skips the test body, but TearDown still runs. Resetting the empty
        // plugin and userFolder there has no effect.
        ASSERT_FALSE(scratch.empty());
        userFolder.emplace(scratch);
        presets = scratch / "Quelmar" / "presets";
        plugin = Make();
    }
    void TearDown() override {
        // This undoes SetUp in reverse: the plug-in goes while the private folder is still in
        // force, and the folder is removed last. The error code overload keeps a failed removal
        // from throwing.
        plugin.reset();
        userFolder.reset();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    static std::unique_ptr<MorveltDeFeedback> Make() { return std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{}); }

    // A user preset entry from a chunk.
    static PresetEntry Entry(const fw::ByteChunk& chunk, std::string name = "User") {
        // Gives ApplyPreset its input directly, without a preset file on disk.
        return PresetEntry{std::move(name), testing::Bytes(chunk), {}};
    }
    // File name and preset name are separate arguments, so a test can make them disagree. The
    // temporary stream closes at the end of its statement, which puts the text on disk before the
    // caller lists the folder.
    void WritePreset(const fs::path& file, const std::string& name, const fw::ByteChunk& chunk) {
        fs::create_directories(presets);
        std::ofstream(presets / file, std::ios::binary) << ComposePresetText(kPresetFormat, name, testing::Bytes(chunk));
    }

    fs::path scratch;
    fs::path presets;
    // Optional, so that the redirection begins in SetUp and ends in TearDown instead of following
    // the fixture's construction.
    std::optional<testing::ScopedUserFolder> userFolder;
    std::unique_ptr<MorveltDeFeedback> plugin;
};

TEST_F(PresetsTest, ANewInstanceHasNoCurrentPreset) {
    EXPECT_TRUE(plugin->presetName.empty());
    EXPECT_FALSE(plugin->presetIsFactory);
    EXPECT_TRUE(plugin->parameterSnapshot.empty());
    EXPECT_FALSE(plugin->presetModified);
    // Also when the host restores a project that was saved with a preset.
    ASSERT_TRUE(plugin->LoadFactoryPreset("Live vocals"));
    fw::ByteChunk project;
    // The project is saved while "Live vocals" is current, so an empty name in the restored
    // instance shows that loading a project does not bring the preset back.
    ASSERT_TRUE(plugin->SaveState(project));
    auto restored = Make();
    restored->LoadState(project, 0);
    EXPECT_TRUE(restored->presetName.empty());
    EXPECT_TRUE(restored->parameterSnapshot.empty());
}

TEST_F(PresetsTest, TheIdleRoutineMarksAMovedParameterModifiedWithARelativeTolerance) {
    struct Case {
        int index;
        double from;
        double to;
        bool modified;
    };
    // The pairs bracket the threshold. Near 0 it is absolute, between 1e-7 and 2e-6, and at 20000
    // it scales with the value: a move of 0.01 passes as unchanged although it is far larger than
    // 2e-6, while 0.03 counts.
    const Case cases[] = {
        {kInput, 0.0, 1e-7, false},
        {kInput, 0.0, 2e-6, true},
        {kInput, 0.0, -2e-6, true},
        {kLowPass, 20000.0, 19999.99, false},  // 5e-7 of the value
        {kLowPass, 20000.0, 19999.97, true},   // 1.5e-6 of the value
    };
    for (const Case& c : cases) {
        auto p = Make();
        p->GetParam(c.index)->Set(c.from);
        p->presetName = "Current";
        // The snapshot follows the first Set, so the starting value is the reference. The tick
        // after it shows that an untouched parameter is not marked.
        p->TakeParameterSnapshot();
        p->IdleTick();
        EXPECT_FALSE(p->presetModified);
        p->GetParam(c.index)->Set(c.to);
        // The comparison with the snapshot is the idle routine's work, so the flag is read after a
        // tick.
        p->IdleTick();
        EXPECT_EQ(p->presetModified, c.modified) << "param " << c.index << " to " << c.to;
        // Once set it stays, even back at the snapshot; a new snapshot clears it.
        p->GetParam(c.index)->Set(c.from);
        p->IdleTick();
        EXPECT_EQ(p->presetModified, c.modified);
        p->TakeParameterSnapshot();
        EXPECT_FALSE(p->presetModified);
    }
    // Without a current preset nothing is ever modified.
    plugin->TakeParameterSnapshot();
    // This move is far above the tolerance and a snapshot exists; only the preset name is absent.
    plugin->GetParam(kInput)->Set(6.0);
    plugin->IdleTick();
    EXPECT_FALSE(plugin->presetModified);
}

TEST_F(PresetsTest, AStateTheLoaderCannotUseChangesNothing) {
    // The doubles are usable values, so a state applied by mistake would show up as changed
    // parameters.
    const std::vector<double> doubles(24, 1.0);
    // The labels are more than messages: the loop picks the damage to a chunk by its label, so
    // renaming an entry changes what it tests. The three version entries start out identical.
    const std::pair<const char*, fw::ByteChunk> states[] = {
        {"three bytes", ChunkBuilder().Int(StateChunkMagic).chunk},
        {"legacy layout", ChunkBuilder().Doubles(doubles).LegacyColour(2).chunk},
        {"version 0", ChunkBuilder().Header(5, 2).Doubles(doubles).chunk},
        {"version -1", ChunkBuilder().Header(5, 2).Doubles(doubles).chunk},
        {"version 6", ChunkBuilder().Header(5, 2).Doubles(doubles).chunk},
        {"magic only", ChunkBuilder().Int(StateChunkMagic).chunk},
        {"no colour word", ChunkBuilder().Int(StateChunkMagic).Int(5).chunk},
    };
    // The binding is a copy, so the chunk can be altered while the table stays constant.
    for (auto [what, chunk] : states) {
        const std::string w = what;
        // The magic takes four bytes, so the cut leaves it one byte short.
        if (w == "three bytes") chunk.Resize(3);
        const std::int32_t version = w == "version 0" ? 0 : w == "version -1" ? -1 : 6;
        // The rfind call tests whether the label starts with "version". The version is the second
        // 32-bit word, hence offset 4 after the magic. For other labels the number worked out
        // above is not used.
        if (w.rfind("version", 0) == 0) std::memcpy(chunk.Data() + 4, &version, 4);

        auto p = Make();
        RecordingHost host;
        p->AttachHost(&host);
        testing::SetValues(*p, DistinctValues());
        p->StoreAccentColourIndex(3);
        // Cleared before the factory load, so the check further down covers both that load and the
        // refused one.
        p->editorRebuildPending = false;
        ASSERT_TRUE(p->LoadFactoryPreset("Live vocals"));
        // The factory load has sent its own edits. They are dropped and the values noted only now,
        // so that what follows is due to the refused state alone.
        host.edits.clear();
        const std::vector<double> before = Values(*p);

        EXPECT_FALSE(p->ApplyPreset(Entry(chunk), false)) << what;
        EXPECT_EQ(Values(*p), before) << what;
        EXPECT_EQ(p->accentColourIndex.load(), 3) << what;
        EXPECT_FALSE(p->editorRebuildPending.load()) << what;
        EXPECT_EQ(p->presetName, "Live vocals") << what;
        EXPECT_TRUE(p->presetIsFactory) << what;
        EXPECT_TRUE(host.edits.empty()) << what;
        // The host is destroyed before the plug-in, because it was declared later, so the plug-in
        // must let go of it first.
        p->AttachHost(nullptr);
    }
}

TEST_F(PresetsTest, TheFactoryPresetKeepsTheInstanceSettingsAndTellsTheHostEverything) {
    RecordingHost host;
    plugin->AttachHost(&host);
    testing::SetValues(*plugin, DistinctValues());
    plugin->StoreAccentColourIndex(3);
    plugin->leftChannelOnly = 1;
    // This is 1.5 times 542 by 476, a size that differs from the one in the configuration.
    plugin->SetEditorSize(813, 714);
    ASSERT_TRUE(plugin->LoadFactoryPreset("Live vocals"));
    // Names match by case. The refused call comes before the checks, so they also show that it
    // changed nothing and sent no edits.
    EXPECT_FALSE(plugin->LoadFactoryPreset("Live Vocals"));

    EXPECT_EQ(plugin->ParamValue(ParameterIndex::Input), -3.5);
    EXPECT_EQ(plugin->accentColourIndex.load(), 3);
    EXPECT_EQ(plugin->leftChannelOnly.load(), 1);
    EXPECT_EQ(plugin->EditorWidth(), 813);
    EXPECT_EQ(plugin->EditorHeight(), 714);
    EXPECT_EQ(plugin->ParamValue(ParameterIndex::BleedReduction), 26.0);
    EXPECT_EQ(plugin->ParamValue(ParameterIndex::AirFreq), 9000.0);
    EXPECT_EQ(plugin->GetParam(kHighPassSlope)->Value(), plugin->GetParam(kHighPassSlope)->Default());
    EXPECT_EQ(plugin->GetParam(kLowPassSlope)->Value(), plugin->GetParam(kLowPassSlope)->Default());
    EXPECT_EQ(plugin->presetName, "Live vocals");
    EXPECT_TRUE(plugin->presetIsFactory);
    EXPECT_FALSE(plugin->presetModified);
    // With the snapshot equal to the current values, the next idle tick finds nothing to mark.
    EXPECT_EQ(plugin->parameterSnapshot, plugin->ParameterValues());

    // Three passes: every gesture opened, every value, every gesture closed.
    const int n = plugin->NParams();
    // Fatal, because the loop indexes up to 3n - 1. With 24 parameters there are 72 entries, and
    // parameter 2 is found at 2, 26 and 50.
    ASSERT_EQ(host.edits.size(), static_cast<std::size_t>(3 * n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(host.edits[i].kind, 'b');
        EXPECT_EQ(host.edits[i].index, i);
        EXPECT_EQ(host.edits[n + i].kind, 'p');
        EXPECT_EQ(host.edits[n + i].index, i);
        EXPECT_EQ(host.edits[n + i].value, plugin->GetParam(i)->GetNormalized());
        EXPECT_EQ(host.edits[2 * n + i].kind, 'e');
        EXPECT_EQ(host.edits[2 * n + i].index, i);
    }
    // The plug-in belongs to the fixture and lives until TearDown, longer than the local host.
    plugin->AttachHost(nullptr);
}

TEST_F(PresetsTest, ThePresetsInputModeNeverReachesTheInstance) {
    for (bool factory : {false, true}) {
        auto p = Make();
        ModeWatchingEditor editor(*p);
        p->AttachEditor(&editor);
        // The header carries input mode 1 while the new instance has 0, so a leak from the preset
        // is visible.
        const fw::ByteChunk chunk = ChunkBuilder().Header(5, 1, 542, 476, 1).Doubles(DistinctValues()).chunk;
        ASSERT_TRUE(p->ApplyPreset(Entry(chunk), factory));
        // Without an update during the load, the loop below would pass with nothing checked.
        ASSERT_FALSE(editor.modes.empty());
        for (std::int32_t mode : editor.modes) EXPECT_EQ(mode, 0) << (factory ? "factory" : "user");
        EXPECT_EQ(p->leftChannelOnly.load(), 0);
        p->DetachEditor();
    }
}

TEST_F(PresetsTest, AUserPresetRestoresItsWindowScale) {
    // An empty resizedTo means that the editor must not be asked to resize at all.
    struct Case {
        const char* what;
        std::int32_t version;
        std::int32_t width;
        std::optional<float> resizedTo;
    };
    // The scale is the stored width over 542: 813 gives 1.5, and 546 gives about 1.007, too close
    // to 1 for a resize. The last two cases offer no usable width.
    const Case cases[] = {
        {"813 wide at scale 1", 5, 813, 1.5f},
        {"within 0.01 of the scale", 5, 546, std::nullopt},
        {"no stored size", 1, 0, std::nullopt},
        {"a zero width", 5, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        auto p = Make();
        // An earlier project restore left a large stored width behind.
        p->LoadState(ChunkBuilder().Header(5, 0, 1084, 952).chunk, 0);
        // Attached after the project restore, so the resizes recorded for the user preset come
        // from ApplyPreset.
        FakeEditorLink editor;
        editor.delegate = p.get();
        p->AttachEditor(&editor);
        // The height follows the width by integer division: 813 gives 714, and 0 gives 0.
        const fw::ByteChunk chunk = ChunkBuilder().Header(c.version, 0, c.width, c.width * 476 / 542).chunk;
        ASSERT_TRUE(p->ApplyPreset(Entry(chunk), false)) << c.what;
        if (c.resizedTo) {
            // Fatal, because the next lines read the first entry.
            ASSERT_EQ(editor.resizes.size(), 1u) << c.what;
            EXPECT_NEAR(editor.resizes[0].drawScale, *c.resizedTo, 1e-3) << c.what;
            EXPECT_TRUE(editor.resizes[0].followPlatformWindow);
        } else {
            EXPECT_TRUE(editor.resizes.empty()) << c.what;
        }
        // A factory preset never resizes.
        editor.resizes.clear();
        // Twice the normal width is stored again, this time with the editor attached and the list
        // already cleared. The final check therefore expects no resize from this restore either.
        p->LoadState(ChunkBuilder().Header(5, 0, 1084, 952).chunk, 0);
        ASSERT_TRUE(p->ApplyPreset(Entry(chunk), true));
        EXPECT_TRUE(editor.resizes.empty()) << c.what;
        p->DetachEditor();
    }
}

TEST_F(PresetsTest, NonFiniteValuesInAPresetNeverReachTheHost) {
    RecordingHost host;
    plugin->AttachHost(&host);
    std::vector<double> values = DistinctValues();
    values[kAirFreq] = kNaN;
    values[kOutput] = kInf;
    values[kInput] = -kInf;
    values[kBleed] = kNaN;
    // Taken from the untouched instance, these are the values that the four parameters must keep.
    const std::vector<double> before = Values(*plugin);
    // The bad numbers do not make the whole preset fail; the call still reports success.
    ASSERT_TRUE(plugin->ApplyPreset(Entry(ChunkBuilder().Header(5, 0).Doubles(values).chunk), false));
    // An infinity is not clamped to an end of the range: Input and Output keep their old values
    // just as the NaN entries do.
    for (int i : {kAirFreq, kOutput, kInput, kBleed}) EXPECT_EQ(plugin->GetParam(i)->Value(), before[i]) << i;
    EXPECT_TRUE(testing::AllValuesInRange(*plugin));
    // What the host receives is checked as well as the stored values, since a bad edit could go
    // out and be corrected afterwards.
    for (const auto& e : host.edits) EXPECT_TRUE(std::isfinite(e.value) && e.value >= 0 && e.value <= 1);
    plugin->AttachHost(nullptr);
}

TEST_F(PresetsTest, SavedPresetLoadsInAnotherInstanceAndDeletes) {
    testing::SetValues(*plugin, DistinctValues());
    // The mode is set before saving and differs from a new instance's 0, so the check on the other
    // instance can tell the two apart.
    plugin->leftChannelOnly = 1;
    ASSERT_TRUE(plugin->SaveUserPreset("Lead vox"));
    EXPECT_TRUE(fs::is_regular_file(presets / "Lead vox.qlmpreset"));
    EXPECT_EQ(plugin->presetName, "Lead vox");
    EXPECT_FALSE(plugin->presetIsFactory);
    EXPECT_EQ(plugin->parameterSnapshot, DistinctValues());
    // The move away from the saved value raises the flag, which gives the second save something to
    // clear.
    plugin->GetParam(kOutput)->Set(-6.0);
    plugin->IdleTick();
    EXPECT_TRUE(plugin->presetModified);
    ASSERT_TRUE(plugin->SaveUserPreset("Lead vox"));  // saving again clears it
    EXPECT_FALSE(plugin->presetModified);
    // Saving under the same name replaced the file instead of adding a second one.
    EXPECT_EQ(ListUserPresets(kPresetFormat, presets).size(), 1u);

    auto other = Make();
    ASSERT_TRUE(other->LoadUserPreset("Lead vox"));
    // Compared with a tolerance, since the loaded values passed through their normalised form.
    EXPECT_TRUE(SameValues(Values(*other), Values(*plugin)));
    EXPECT_EQ(other->leftChannelOnly.load(), 0);  // the input mode stays the instance's
    EXPECT_EQ(other->presetName, "Lead vox");
    EXPECT_FALSE(other->presetModified);

    // Saving makes "Other" current, so the next deletion concerns a preset that is not current and
    // must leave the name alone.
    ASSERT_TRUE(other->SaveUserPreset("Other"));
    ASSERT_TRUE(other->DeleteUserPreset("Lead vox"));  // not the current one
    EXPECT_EQ(other->presetName, "Other");
    EXPECT_FALSE(fs::exists(presets / "Lead vox.qlmpreset"));
    // The file is gone by now, so both deleting and loading by that name report failure.
    EXPECT_FALSE(other->DeleteUserPreset("Lead vox"));
    EXPECT_FALSE(other->LoadUserPreset("Lead vox"));
    ASSERT_TRUE(other->DeleteUserPreset("Other"));  // the current one
    EXPECT_TRUE(other->presetName.empty());
    EXPECT_TRUE(other->parameterSnapshot.empty());
    EXPECT_FALSE(other->presetModified);
}

TEST_F(PresetsTest, AFailedSaveKeepsTheCurrentPreset) {
    ASSERT_TRUE(plugin->LoadFactoryPreset("Live vocals"));
    // The presets folder cannot be made: a file is in its place.
    fs::create_directories(presets.parent_path());
    // A regular file at this path makes creating the folder fail, whatever rights the user running
    // the test has.
    std::ofstream(presets) << "not a folder";
    EXPECT_FALSE(plugin->SaveUserPreset("Warm"));
    EXPECT_EQ(plugin->presetName, "Live vocals");
    EXPECT_TRUE(plugin->presetIsFactory);
    // The obstacle is removed so that the second failure can only come from the name. The byte
    // 0xFF does not occur in valid UTF-8.
    fs::remove(presets);
    // A name that is not UTF-8 cannot become a file name.
    EXPECT_FALSE(plugin->SaveUserPreset("bad \xFF name"));
    EXPECT_EQ(plugin->presetName, "Live vocals");
    // The bad name is refused before the presets folder is created.
    EXPECT_FALSE(fs::exists(presets));
}

TEST_F(PresetsTest, SavingUnderTheFactoryNameMakesAUserPreset) {
    ASSERT_TRUE(plugin->LoadFactoryPreset("Live vocals"));
    // The factory name is not reserved: the save writes a user file, and the current preset
    // changes from factory to user.
    ASSERT_TRUE(plugin->SaveUserPreset("Live vocals"));
    EXPECT_TRUE(fs::is_regular_file(presets / "Live vocals.qlmpreset"));
    EXPECT_FALSE(plugin->presetIsFactory);
    EXPECT_EQ(FactoryPresets().size(), 1u);
    // Deleting the user preset leaves the factory one.
    ASSERT_TRUE(plugin->DeleteUserPreset("Live vocals"));
    // The factory preset loads without the user file, so the two do not share storage.
    EXPECT_TRUE(plugin->LoadFactoryPreset("Live vocals"));
}

TEST_F(PresetsTest, AListedPresetLoadsAndDeletesByItsOwnFile) {
    testing::SetValues(*plugin, DistinctValues());
    fw::ByteChunk chunk;
    ASSERT_TRUE(plugin->SaveState(chunk));
    // Name and file disagree here. A deletion that built the file name from "Chorus" would look
    // for the wrong file, so the path has to come from the listing.
    WritePreset("renamed by hand.qlmpreset", "Chorus", chunk);
    // Readable, but its state is no state chunk: listed, never applied.
    WritePreset("Odd.qlmpreset", "Odd", ChunkBuilder().Int(12345).Int(5).Int(0).chunk);

    auto other = Make();
    const std::vector<double> before = Values(*other);
    // Listing does not judge the state inside, so both files count. The bad one is turned down
    // only when it is loaded.
    EXPECT_EQ(ListUserPresets(kPresetFormat, presets).size(), 2u);
    EXPECT_FALSE(other->LoadUserPreset("Odd"));
    EXPECT_EQ(Values(*other), before);
    // A refused load must not make its preset current.
    EXPECT_TRUE(other->presetName.empty());

    ASSERT_TRUE(other->LoadUserPreset("Chorus"));
    EXPECT_TRUE(SameValues(Values(*other), DistinctValues()));
    ASSERT_TRUE(other->DeleteUserPreset("Chorus"));
    EXPECT_FALSE(fs::exists(presets / "renamed by hand.qlmpreset"));
    EXPECT_TRUE(other->presetName.empty());
}

}  // namespace
}  // namespace morvelt
