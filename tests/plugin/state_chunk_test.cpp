// The state chunk: what SaveState writes, what LoadState takes from every
// version and from legacy states, and the host's copy through getState and
// setState.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"
#include "plugin/state_chunk.h"
#include "support/quelmar_instance.h"
#include "support/state_chunk_builder.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using namespace Steinberg;
using testing::ChunkBuilder;
using testing::DistinctValues;
using testing::FakeEditorLink;
using testing::FakeStream;
using testing::Values;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// These int indices address both GetParam and the value vectors. The two slopes come last of the
// 24 values, at 22 and 23, which is why blocks of 22 and 23 doubles are the interesting short ones
// further down.
constexpr int kHighPassSlope = ToIndex(ParameterIndex::HighPassSlope);
constexpr int kLowPassSlope = ToIndex(ParameterIndex::LowPassSlope);
constexpr int kAirFreq = ToIndex(ParameterIndex::AirFreq);

// Reads one int32 of a chunk. A negative result from GetInt32 means nothing was read there; the
// expectation then fails without stopping the test, and the caller gets 0.
std::int32_t Int32At(const fw::ByteChunk& c, int pos) {
    std::int32_t v = 0;
    EXPECT_GE(c.GetInt32(v, pos), 0) << "no int32 at " << pos;
    return v;
}

// GoogleTest builds a new fixture for each test, so each starts from an instance at its defaults.
// Tests that compare two instances get the others from Make.
class StateChunkTest : public ::testing::Test {
protected:
    static std::unique_ptr<MorveltDeFeedback> Make() { return std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{}); }

    // The plug-in with every value, the colour, the input mode and the
    // editor size off their defaults.
    void Customise(MorveltDeFeedback& p) {
        testing::SetValues(p, DistinctValues());
        p.StoreAccentColourIndex(3);
        p.leftChannelOnly = 1;
        // 813 x 714 is the 542 x 476 design size times 1.5, so it has the editor's aspect and a
        // load at screen scale 1 takes it as it stands.
        p.SetEditorSize(813, 714);
        // Cleared last, after the colour is stored, so a flag found set later was raised by the
        // load under test.
        p.editorRebuildPending = false;
    }

    std::unique_ptr<MorveltDeFeedback> plugin = Make();
};

// Pins the layout byte for byte, since saved sessions depend on it: magic at 0, version at 4,
// colour at 8, width at 12, height at 16, input mode at 20, then 24 doubles from 24. The last
// double starts at 24 + 8 * 23 = 208 and ends at 216, which is StateChunk::kBytes.
TEST_F(StateChunkTest, SaveWritesTheVersionFiveLayout) {
    fw::ByteChunk chunk;
    ASSERT_TRUE(plugin->SaveState(chunk));
    ASSERT_EQ(chunk.Size(), StateChunk::kBytes);
    // Compared as raw bytes rather than through GetInt32, so the byte order is pinned too: the
    // second word is version 5 with its low byte first.
    const std::uint8_t head[] = {0x31, 0x53, 0x4C, 0x56, 0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(chunk.Data(), head, sizeof head), 0);
    EXPECT_EQ(Int32At(chunk, 8), 5);  // a new instance follows the track colour
    EXPECT_EQ(Int32At(chunk, 12), 542);
    EXPECT_EQ(Int32At(chunk, 16), 476);
    EXPECT_EQ(Int32At(chunk, 20), 0);
    for (int i = 0; i < 24; ++i) {
        double v = 0;
        chunk.GetDouble(v, 24 + 8 * i);
        EXPECT_EQ(v, plugin->GetParam(i)->Value()) << i;
    }

    // Appended behind what the chunk already holds.
    fw::ByteChunk prefixed;
    prefixed.PutInt32LE(77);
    ASSERT_TRUE(plugin->SaveState(prefixed));
    EXPECT_EQ(prefixed.Size(), 4 + StateChunk::kBytes);
    // The magic is found at 4, behind the foreign word, so SaveState neither clears the chunk nor
    // writes at a fixed position.
    EXPECT_EQ(Int32At(prefixed, 4), StateChunkMagic);
}

// The size in the chunk must not depend on the screen it was saved on. 1626 x 1428 at scale 1.5 is
// stored as 1084 x 952.
TEST_F(StateChunkTest, EditorSizeIsSavedInLogicalPixels) {
    // No editor: the framework's physical size without the screen scale,
    // rounded half away from zero.
    plugin->SetEditorSize(1626, 1428);
    plugin->screenScale = 1.5f;
    fw::ByteChunk a;
    plugin->SaveState(a);
    EXPECT_EQ(Int32At(a, 12), 1084);
    EXPECT_EQ(Int32At(a, 16), 952);

    plugin->SetEditorSize(407, 357);
    plugin->screenScale = 2.0f;  // 203.5 and 178.5
    fw::ByteChunk b;
    plugin->SaveState(b);
    EXPECT_EQ(Int32At(b, 12), 204);
    EXPECT_EQ(Int32At(b, 16), 179);

    // An unusable screen scale divides by 1.
    for (float s : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // The framework's size is still 407 x 357 from the step above, so dividing by 1 gives 407
        // again. NaN needs its own case because every ordered comparison with it is false, so a
        // plain test for <= 0 lets it through.
        plugin->screenScale = s;
        fw::ByteChunk c;
        plugin->SaveState(c);
        EXPECT_EQ(Int32At(c, 12), 407) << s;
    }

    // An open editor: the design size at its draw scale, truncated.
    FakeEditorLink editor;
    // 542 * 1.2499 = 677.4 and 476 * 1.2499 = 594.95. The height tells truncation from rounding,
    // which would give 595. Neither number comes from the framework's 407 x 357, so the open
    // editor takes precedence.
    editor.drawScale = 1.2499f;
    plugin->AttachEditor(&editor);
    fw::ByteChunk d;
    plugin->SaveState(d);
    EXPECT_EQ(Int32At(d, 12), 677);
    EXPECT_EQ(Int32At(d, 16), 594);
    // The editor link is a local of this test and dies before the fixture's plugin does, so it has
    // to be detached here or the plugin would outlive the link it holds.
    plugin->DetachEditor();
}

// Saves on a screen at 1.5 and loads on one at 2.0: 813 x 714 becomes 542 x 476 in the chunk and
// 1084 x 952 after the load. Saving again must give the same bytes, so a session moved between
// screens does not change.
TEST_F(StateChunkTest, RoundTripRestoresEverythingAndSavesTheSameBytes) {
    Customise(*plugin);
    plugin->screenScale = 1.5f;  // 813 x 714 physical = 542 x 476 logical
    fw::ByteChunk saved;
    ASSERT_TRUE(plugin->SaveState(saved));

    auto other = Make();
    other->screenScale = 2.0f;
    EXPECT_EQ(other->LoadState(saved, 0), StateChunk::kBytes);
    EXPECT_EQ(Values(*other), Values(*plugin));
    EXPECT_EQ(other->accentColourIndex.load(), 3);
    // A new instance has colour 5 and the chunk brings 3, so the load is a change and asks the
    // editor to rebuild.
    EXPECT_TRUE(other->editorRebuildPending.load());
    EXPECT_EQ(other->leftChannelOnly.load(), 1);
    EXPECT_EQ(other->storedEditorWidth, 542);
    EXPECT_EQ(other->EditorWidth(), 1084);
    EXPECT_EQ(other->EditorHeight(), 952);

    fw::ByteChunk again;
    other->SaveState(again);
    EXPECT_EQ(testing::Bytes(again), testing::Bytes(saved));

    // At every window scale the settings menu offers.
    for (float scale : {0.75f, 1.0f, 1.25f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto a = Make();
        FakeEditorLink editor;
        // The delegate is set before the link is attached and the scale changed, so the fake can
        // reach the instance from its first call on.
        editor.delegate = a.get();
        a->AttachEditor(&editor);
        a->SetWindowScale(scale);
        fw::ByteChunk first;
        a->SaveState(first);
        // From here on the two saves take different paths: a's size came from the open editor's
        // draw scale, b's comes from the framework's size divided by the screen scale. Both must
        // end in the same words.
        a->DetachEditor();
        auto b = Make();
        b->LoadState(first, 0);
        fw::ByteChunk second;
        b->SaveState(second);
        EXPECT_EQ(testing::Bytes(second), testing::Bytes(first));
    }
}

// With no editor open the stored size is the window's divided by the screen
// scale; loading multiplies back. Rounding each side on its own must not
// make every save and load shrink the window by a pixel.
// Two instances serve the whole sweep: every load replaces all the chunk holds.
TEST_F(StateChunkTest, SaveLoadSaveKeepsTheSizeAtEveryWindowAndScreenScale) {
    auto a = Make();
    auto b = Make();
    for (float screen : {1.0f, 1.25f, 4.0f / 3.0f, 1.5f, 1.75f, 2.0f, 2.5f}) {
        int drifted = 0;
        a->screenScale = screen;
        b->screenScale = screen;
        // The sweep runs from the smallest width at screen scale 1, 406, to the largest at 2.5,
        // 1084 * 2.5 = 2710. Widths outside the current screen's limits are pulled in by the
        // constraint below.
        for (int w = 406; w <= 2710; w += 3) {
            // The height starts equal to the width, which is off the aspect on purpose:
            // ConstrainEditorSize turns the pair into a size the editor can really have, and the
            // promise of no drift is made for such sizes.
            int pw = w, ph = w;
            ConstrainEditorSize(pw, ph, screen);
            a->SetEditorSize(pw, ph);
            fw::ByteChunk first;
            a->SaveState(first);
            b->LoadState(first, 0);
            fw::ByteChunk second;
            b->SaveState(second);
            // Counted instead of expected here, so a rounding error gives one line per screen
            // scale with the number of widths it hits, not hundreds of failures.
            if (testing::Bytes(second) != testing::Bytes(first)) ++drifted;
        }
        EXPECT_EQ(drifted, 0) << "screen scale " << screen;
    }
}

// The header grew with the versions, and the parameters start right behind it: at 12 in version 1
// (magic, version, colour), at 20 in version 4 (with width and height) and at 24 in version 5
// (with the input mode). A wrong start would read header words as doubles.
TEST_F(StateChunkTest, OlderVersionsReadTheirParameterBlockWhereItStarts) {
    plugin->SetEditorSize(813, 714);
    // Set to 1 so the load has something to reset: a version without a mode word means Auto, not
    // "leave the mode alone".
    plugin->leftChannelOnly = 1;
    const std::vector<double> values = DistinctValues();

    ChunkBuilder v1;
    v1.Header(1, 2).Doubles(values);
    EXPECT_EQ(plugin->LoadState(v1.chunk, 0), 12 + 24 * 8);
    EXPECT_EQ(Values(*plugin), values);
    EXPECT_EQ(plugin->accentColourIndex.load(), 2);
    EXPECT_EQ(plugin->leftChannelOnly.load(), 0);
    EXPECT_EQ(plugin->EditorWidth(), 813);  // version 1 has no size
    EXPECT_EQ(plugin->storedEditorWidth, 0);

    auto fresh = Make();
    fresh->leftChannelOnly = 1;
    ChunkBuilder v4;
    v4.Header(4, 1, 813, 714).Doubles(values);
    EXPECT_EQ(fresh->LoadState(v4.chunk, 0), 20 + 24 * 8);
    EXPECT_EQ(Values(*fresh), values);
    EXPECT_EQ(fresh->leftChannelOnly.load(), 0);
    EXPECT_EQ(fresh->EditorWidth(), 813);
    EXPECT_EQ(fresh->storedEditorWidth, 813);
}

// When the version cannot be used, nothing behind it is interpreted. The parameters, the input
// mode and the editor size keep their values, and the colour falls back to 0.
TEST_F(StateChunkTest, AnUnusableHeaderResetsOnlyTheAccentColour) {
    Customise(*plugin);
    const std::vector<double> before = Values(*plugin);
    struct Case {
        const char* what;
        fw::ByteChunk chunk;
    };
    std::vector<Case> cases;
    for (std::int32_t version : {0, -1, 6, std::numeric_limits<std::int32_t>::max()}) {
        ChunkBuilder b;
        // Apart from its version this is a complete chunk with a valid colour, size and parameter
        // block, so any field read in spite of the version would show in the checks below.
        b.Int(StateChunkMagic).Int(version).Int(4).Int(600).Int(527).Int(0).Doubles(std::vector<double>(24, 1.0)).Int(0);
        cases.push_back({"unknown version", b.chunk});
    }
    ChunkBuilder noColour;
    noColour.Int(StateChunkMagic).Int(5);
    cases.push_back({"no colour word", noColour.chunk});
    ChunkBuilder noVersion;
    // Six bytes hold the whole magic but half of the version word. The chunk is still recognised
    // as one with a header, not taken for a legacy state.
    noVersion.Int(StateChunkMagic).Int(5).chunk.Resize(6);
    cases.push_back({"no version word", noVersion.chunk});

    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", " << c.chunk.Size() << " bytes");
        plugin->StoreAccentColourIndex(3);
        plugin->editorRebuildPending = false;
        // The reader stops four bytes before the end, where the host's bypass word would be: 216
        // for the 220-byte chunks of unknown version, 4 for the 8-byte one, 2 for the 6-byte one.
        EXPECT_EQ(plugin->LoadState(c.chunk, 0), std::max(0, c.chunk.Size() - 4));
        EXPECT_EQ(plugin->accentColourIndex.load(), 0);
        EXPECT_TRUE(plugin->editorRebuildPending.load());
        EXPECT_EQ(Values(*plugin), before);
        EXPECT_EQ(plugin->leftChannelOnly.load(), 1);
        EXPECT_EQ(plugin->EditorWidth(), 813);
        EXPECT_EQ(plugin->EditorHeight(), 714);
    }
    // Failing again while the colour is already 0 requests no rebuild.
    plugin->editorRebuildPending = false;
    plugin->LoadState(cases[0].chunk, 0);
    EXPECT_FALSE(plugin->editorRebuildPending.load());
}

// The stored size goes through the aspect check, the limits and the screen scale, in logical
// pixels. The limits are 406 x 357 and 1084 x 952 at screen scale 1 and grow with the scale, to
// 3252 x 2856 at 3.
TEST_F(StateChunkTest, StoredEditorSizes) {
    struct Case {
        std::int32_t w, h;
        float screenScale;
        bool editorOpen;
        int expectW, expectH;  // the framework's size afterwards
    };
    const Case cases[] = {
        {1000, 500, 1.0f, false, 542, 476},    // off the aspect: the design size
        {813, 714, 1.0f, false, 813, 714},
        {813, 714, 2.0f, false, 1626, 1428},   // logical to physical
        {542, 476, 3.0f, false, 1626, 1428},
        {1084, 952, 1.0f, false, 1084, 952},
        {2000, 1757, 1.0f, false, 1084, 952},  // limited
        {300, 263, 1.0f, false, 406, 357},
        {0, 476, 1.0f, false, 700, 615},       // no size: left alone
        {-542, -476, 1.0f, false, 700, 615},
        {813, 714, 1.0f, true, 700, 615},      // an open editor keeps its size
        // Near the int range, at the aspect: no overflow on the way in.
        {2147483000, 1885992192, 3.0f, false, 3252, 2856},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at " << c.screenScale
                                          << (c.editorOpen ? " with editor" : ""));
        auto p = Make();
        FakeEditorLink editor;
        editor.screenScale = c.screenScale;
        if (c.editorOpen) p->AttachEditor(&editor);
        // 700 x 615 is a marker: no stored size in the table leads to it, so finding it afterwards
        // means the load left the framework's size alone.
        p->SetEditorSize(700, 615);
        p->screenScale = c.screenScale;
        ChunkBuilder b;
        // The parameter block repeats the instance's own values, so the editor size is what the
        // load can change.
        b.Header(5, 0, c.w, c.h).Doubles(Values(*p));
        EXPECT_EQ(p->LoadState(b.chunk, 0), StateChunk::kBytes);
        // The stored width is kept exactly as the chunk has it, even where the size itself is
        // refused, limited or left alone: 1000, 2000 and -542 all stay.
        EXPECT_EQ(p->storedEditorWidth, c.w);
        EXPECT_EQ(p->EditorWidth(), c.expectW);
        EXPECT_EQ(p->EditorHeight(), c.expectH);
        // Runs for the cases without an editor too, so detaching when nothing is attached has to
        // be harmless.
        p->DetachEditor();
    }
}

TEST_F(StateChunkTest, InputModeIsLeftChannelOnlyForOneAndAutoForEverythingElse) {
    const struct {
        std::int32_t stored;
        std::int32_t expect;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}, {std::numeric_limits<std::int32_t>::min(), 0}};
    for (const auto& c : cases) {
        // Starts from the opposite of the expected mode, 1 - 1 = 0 or 1 - 0 = 1, so a load that
        // ignored the word would fail in every case.
        plugin->leftChannelOnly = 1 - c.expect;
        ChunkBuilder b;
        b.Header(5, 0, 542, 476, c.stored).Doubles(Values(*plugin));
        plugin->LoadState(b.chunk, 0);
        EXPECT_EQ(plugin->leftChannelOnly.load(), c.expect) << c.stored;
    }
    // A version-5 header cut before the mode word: Auto, and no values.
    plugin->leftChannelOnly = 1;
    ChunkBuilder cut;
    cut.Int(StateChunkMagic).Int(5).Int(0).Int(542).Int(476);
    // Five words make 20 bytes. The position stays at the end of what exists and does not move on
    // to 24, where a full version 5 header would end.
    EXPECT_EQ(plugin->LoadState(cut.chunk, 0), 20);
    EXPECT_EQ(plugin->leftChannelOnly.load(), 0);
}

TEST_F(StateChunkTest, AColourOutsideTheTableReadsAsZeroAndOnlyAChangeRequestsARebuild) {
    // 5 is a valid index, as a new instance saves it, so 6 is the first one past the table. The
    // colour is put back to 2 each time, or the 0 left by one case would pass the next.
    for (std::int32_t stored : {6, -1, 1000}) {
        plugin->StoreAccentColourIndex(2);
        ChunkBuilder b;
        b.Header(5, stored);
        plugin->LoadState(b.chunk, 0);
        EXPECT_EQ(plugin->accentColourIndex.load(), 0) << stored;
    }
    // The loads above changed the colour from 2 to 0 and so raised the flag. It is cleared here,
    // and with the colour now at 0 a chunk that says 0 changes nothing.
    plugin->editorRebuildPending = false;
    ChunkBuilder same;
    same.Header(5, 0);
    plugin->LoadState(same.chunk, 0);
    EXPECT_FALSE(plugin->editorRebuildPending.load());
    ChunkBuilder other;
    other.Header(5, 4);
    plugin->LoadState(other.chunk, 0);
    EXPECT_TRUE(plugin->editorRebuildPending.load());
}

// States without the slope parameters must come back with the slopes' defaults, not with what the
// instance happened to hold, or the same state would sound different depending on what was loaded
// before it. Other missing values stay as they are.
TEST_F(StateChunkTest, AShortParameterBlockGivesTheSlopesTheirDefaultsAndFixesAirFreq) {
    std::vector<double> values = DistinctValues();
    testing::SetValues(*plugin, values);
    values.resize(22);
    values[kAirFreq] = 90.0;
    ChunkBuilder b;
    b.Header(5, 0).Doubles(values);
    // 24 + 22 * 8 = 200: the position ends behind the last whole double, wherever the block stops.
    EXPECT_EQ(plugin->LoadState(b.chunk, 0), 24 + 22 * 8);
    EXPECT_EQ(plugin->GetParam(kAirFreq)->Value(), 9000.0);
    EXPECT_EQ(plugin->GetParam(kHighPassSlope)->Value(), 1.0);  // "12 dB/oct"
    EXPECT_EQ(plugin->GetParam(kLowPassSlope)->Value(), 3.0);   // "24 dB/oct"
    EXPECT_EQ(plugin->GetParam(0)->Value(), values[0]);

    // An empty block: only the slopes change.
    testing::SetValues(*plugin, DistinctValues());
    ChunkBuilder empty;
    empty.Header(5, 0);
    // No doubles at all still counts as a short block: the position stays at the header's end, 24,
    // and both slopes are reset.
    EXPECT_EQ(plugin->LoadState(empty.chunk, 0), 24);
    std::vector<double> expected = DistinctValues();
    expected[kHighPassSlope] = 1.0;
    expected[kLowPassSlope] = 3.0;
    EXPECT_EQ(Values(*plugin), expected);

    // One slope in the block, the other not.
    testing::SetValues(*plugin, DistinctValues());
    std::vector<double> twentyThree = DistinctValues();
    // 23 doubles include index 22, the high-pass slope, but not index 23, the low-pass slope. The
    // default is therefore decided for each slope on its own.
    twentyThree.resize(23);
    ChunkBuilder c;
    c.Header(5, 0).Doubles(twentyThree);
    plugin->LoadState(c.chunk, 0);
    EXPECT_EQ(plugin->GetParam(kHighPassSlope)->Value(), DistinctValues()[kHighPassSlope]);
    EXPECT_EQ(plugin->GetParam(kLowPassSlope)->Value(), 3.0);
}

// Below 1000 the stored value is replaced by 9000 before it reaches the parameter; 1000 itself
// passes that test and is then held to 6500. -inf is below 1000, so it becomes 9000 as well, while
// NaN and +inf pass the test and are refused as not finite, which leaves the 11000 set before the
// load.
TEST_F(StateChunkTest, AirFreqFixUp) {
    const struct {
        double stored;
        double expect;
    } cases[] = {{90.0, 9000.0}, {999.9, 9000.0}, {-kInf, 9000.0}, {1000.0, 6500.0},
                 {12000.0, 12000.0}, {kNaN, 11000.0}, {kInf, 11000.0}};
    for (const auto& c : cases) {
        testing::SetValues(*plugin, DistinctValues());  // Air Freq 11000
        std::vector<double> values = DistinctValues();
        values[kAirFreq] = c.stored;
        ChunkBuilder b;
        b.Header(5, 0).Doubles(values);
        plugin->LoadState(b.chunk, 0);
        EXPECT_EQ(plugin->GetParam(kAirFreq)->Value(), c.expect) << c.stored;
    }
}

TEST_F(StateChunkTest, NonFiniteAndHugeValuesNeverReachAParameter) {
    for (double v : {kNaN, kInf, -kInf, 1e308, -1e308, std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(v);
        // Set again for each value, because a refused value shows as the parameter keeping what it
        // had, and the finite values before it may have moved the parameters to their limits.
        testing::SetValues(*plugin, DistinctValues());
        ChunkBuilder b;
        b.Header(5, 0).Doubles(std::vector<double>(24, v));
        plugin->LoadState(b.chunk, 0);
        // An assertion, not an expectation: once a parameter is out of range, the detailed
        // comparison below has nothing more to say.
        ASSERT_TRUE(testing::AllValuesInRange(*plugin));
        if (!std::isfinite(v)) {
            // Refused one by one: the parameters keep their values (Air
            // Freq's fix-up turns -inf into 9000).
            std::vector<double> expected = DistinctValues();
            // True for -inf alone among the three values that get here, since NaN < 0 is false.
            if (v < 0) expected[kAirFreq] = 9000.0;
            EXPECT_EQ(Values(*plugin), expected);
        } else {
            for (int i = 0; i < 24; ++i) {
                const fw::Param& p = *plugin->GetParam(i);
                // Air Freq is left out for -1e308 and the smallest denormal, because the fix-up
                // makes both 9000 rather than a constrained version of themselves. 1e308 is not
                // below 1000, so it is checked for Air Freq too and must give the maximum.
                if (i != kAirFreq || v >= 1000.0) {
                    EXPECT_EQ(p.Value(), v > 1.0 ? p.Max() : p.Constrain(v)) << i;
                }
            }
        }
    }
}

// While applyingFactoryPreset is set, the colour and size words are skipped but still counted, so
// the parameters are read from the right place. The input mode is taken from the chunk even then,
// so whoever applies a preset has to restore it afterwards.
TEST_F(StateChunkTest, AFactoryPresetKeepsInputColourAndEditorSize) {
    plugin->GetParam(ToIndex(ParameterIndex::Input))->Set(-6.0);
    plugin->StoreAccentColourIndex(4);
    plugin->SetEditorSize(813, 714);
    plugin->storedEditorWidth = 813;
    plugin->leftChannelOnly = 0;
    plugin->editorRebuildPending = false;

    std::vector<double> values = DistinctValues();
    ChunkBuilder b;
    // Colour, size and input mode all differ from what the instance holds, so a word wrongly
    // applied or wrongly skipped shows.
    b.Header(5, 1, 1084, 952, 1).Doubles(values);
    plugin->applyingFactoryPreset = true;
    EXPECT_EQ(plugin->LoadState(b.chunk, 0), StateChunk::kBytes);
    plugin->applyingFactoryPreset = false;

    // The one parameter the preset does not bring: the expected list is the chunk's with Input put
    // back to the -6 set above.
    values[ToIndex(ParameterIndex::Input)] = -6.0;
    EXPECT_EQ(Values(*plugin), values);  // read from behind the size words
    EXPECT_EQ(plugin->accentColourIndex.load(), 4);
    EXPECT_FALSE(plugin->editorRebuildPending.load());
    EXPECT_EQ(plugin->EditorWidth(), 813);
    EXPECT_EQ(plugin->storedEditorWidth, 813);
    EXPECT_EQ(plugin->leftChannelOnly.load(), 1);  // the preset code puts it back

    // A factory chunk this reader cannot use still resets the colour.
    ChunkBuilder bad;
    bad.Header(6, 1);
    plugin->applyingFactoryPreset = true;
    plugin->LoadState(bad.chunk, 0);
    plugin->applyingFactoryPreset = false;
    EXPECT_EQ(plugin->accentColourIndex.load(), 0);
}

// A legacy state has no magic or version: it starts with the doubles, followed by colour records
// of 12 bytes. The reader stops behind the last valid record, here at 192 + 2 * 12 = 216, which is
// where the bypass word begins.
TEST_F(StateChunkTest, LegacyStatesTakeTheLastColourRecord) {
    const std::vector<double> values = DistinctValues();
    ChunkBuilder two;
    two.Doubles(values).LegacyColour(2).LegacyColour(4).Int(0);  // + bypass word
    EXPECT_EQ(plugin->LoadState(two.chunk, 0), 24 * 8 + 24);
    EXPECT_EQ(plugin->accentColourIndex.load(), 4);
    EXPECT_EQ(Values(*plugin), values);

    // No record: colour 0, the values up to four bytes before the end.
    auto p = Make();
    p->leftChannelOnly = 1;
    ChunkBuilder none;
    none.Doubles(values).Int(1);
    // Without a record the last four bytes are assumed to be the bypass word: 196 - 4 = 192. The
    // old input mode of 1 goes back to Auto, as a legacy state cannot hold one.
    EXPECT_EQ(p->LoadState(none.chunk, 0), 24 * 8);
    EXPECT_EQ(p->accentColourIndex.load(), 0);
    EXPECT_EQ(p->leftChannelOnly.load(), 0);
    EXPECT_EQ(Values(*p), values);

    // A record of another version is no record; an index outside the table
    // reads as 0; a short block keeps the missing values but the slopes.
    auto q = Make();
    testing::SetValues(*q, values);
    ChunkBuilder odd;
    odd.Doubles({-1.0, 10.0}).LegacyColour(3, 2).LegacyColour(9);
    // 40 is the end of the second record, so that record was found although its index 9 reads as
    // 0. Had neither counted as a record, the position would be four bytes before the end, at 36.
    EXPECT_EQ(q->LoadState(odd.chunk, 0), 16 + 24);
    EXPECT_EQ(q->accentColourIndex.load(), 0);
    std::vector<double> expected = values;
    expected[0] = -1.0;
    expected[1] = 10.0;  // then the first record's 12 bytes hold one more "value"
    expected[kHighPassSlope] = 1.0;
    expected[kLowPassSlope] = 3.0;
    const std::vector<double> now = Values(*q);
    EXPECT_EQ(now[0], expected[0]);
    EXPECT_EQ(now[1], expected[1]);
    EXPECT_EQ(now[kHighPassSlope], 1.0);
    EXPECT_EQ(now[kLowPassSlope], 3.0);
    // Starts at 3 because index 2 was filled from the first eight bytes of the refused record, a
    // number with no useful expectation. It stops before 22, where the slopes begin.
    for (int i = 3; i < 22; ++i) EXPECT_EQ(now[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]) << i;
}

// Cuts a saved chunk at each length from 0 to its full size, so the cut falls inside every header
// word and every double once. Whatever is left, the load must end with usable parameters and a
// position inside the data.
TEST_F(StateChunkTest, EveryTruncationTakesOnlyWholeValues) {
    auto source = Make();
    Customise(*source);
    fw::ByteChunk saved;
    source->SaveState(saved);
    const std::vector<double> defaults = Values(*plugin);
    const std::vector<double> wanted = Values(*source);
    for (int length = 0; length <= saved.Size(); ++length) {
        SCOPED_TRACE(length);
        auto p = Make();
        fw::ByteChunk cut(saved.Data(), length);
        const int pos = p->LoadState(cut, 0);
        EXPECT_GE(pos, 0);
        EXPECT_LE(pos, length);
        const std::vector<double> now = Values(*p);
        for (std::size_t i = 0; i < now.size(); ++i) {
            // Source and target differ, so a double put together from a cut one would be a third
            // number that matches neither list.
            EXPECT_TRUE(now[i] == defaults[i] || now[i] == wanted[i]) << "param " << i << " holds " << now[i];
        }
    }
}

// The position comes from the caller, so adding a word's size to it must not overflow: at the
// largest int, and at two below it, even pos + 4 does. A start at or behind the end must not move
// the position back; for a negative start the parameters staying in range is all that is asked.
TEST_F(StateChunkTest, PositionsFarOutsideTheChunkAreHandled) {
    fw::ByteChunk saved;
    plugin->SaveState(saved);
    const std::vector<double> before = Values(*plugin);
    for (int pos : {-1, -5, std::numeric_limits<int>::min(), saved.Size(), saved.Size() + 3,
                    std::numeric_limits<int>::max() - 2, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(pos);
        const int next = plugin->LoadState(saved, pos);
        if (pos >= 0) {
            EXPECT_GE(next, pos);
        }
        EXPECT_TRUE(testing::AllValuesInRange(*plugin));
    }
    // Called directly with both extremes in either order, as the difference of the two positions
    // does not fit an int.
    plugin->LoadParameterBlock(saved, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    plugin->LoadParameterBlock(saved, std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
    plugin->LoadLegacyState(saved, std::numeric_limits<int>::min());
    EXPECT_TRUE(testing::AllValuesInRange(*plugin));
    // A start inside the chunk reads from there.
    fw::ByteChunk offset;
    offset.PutInt32LE(1234);
    plugin->SaveState(offset);
    // The result is a position in the chunk, not a count of bytes read: 4 + 216 = 220.
    EXPECT_EQ(plugin->LoadState(offset, 4), 4 + StateChunk::kBytes);
}

// ---- the host's copy, through the instance the module's factory makes ----

TEST(StateChunkThroughVst3, TheHostsCopyIsTheChunkAndTheBypassWord) {
    testing::QuelmarInstance q;
    testing::SetValues(*q.plugin, DistinctValues());
    q.plugin->StoreAccentColourIndex(1);
    q.plugin->leftChannelOnly = 1;
    // Bypass is set through the controller and is not part of SaveState's chunk. getState adds it
    // as a word of its own, which makes the host's copy four bytes longer.
    q.controller->setParamNormalized(fw::Vst3Plugin::kBypassParamId, 1.0);
    FakeStream saved;
    ASSERT_EQ(q.component->getState(&saved), kResultOk);
    ASSERT_EQ(saved.bytes.size(), static_cast<std::size_t>(StateChunk::kBytes + 4));
    // The bypass word is written low byte first, so its first byte holds the 1.
    EXPECT_EQ(saved.bytes[StateChunk::kBytes], 1);

    testing::QuelmarInstance other;
    ASSERT_EQ(other.component->setState(&saved), kResultOk);
    EXPECT_EQ(Values(*other.plugin), DistinctValues());
    EXPECT_EQ(other.plugin->accentColourIndex.load(), 1);
    EXPECT_EQ(other.plugin->leftChannelOnly.load(), 1);
    EXPECT_TRUE(other.plugin->HostBypassed());
    FakeStream again;
    other.component->getState(&again);
    EXPECT_EQ(again.bytes, saved.bytes);
}

TEST(StateChunkThroughVst3, TheBypassWordIsReadWhereTheReaderStopped) {
    // A chunk without the word: applied, reported as a failure.
    testing::QuelmarInstance q;
    FakeStream bare;
    ChunkBuilder b;
    b.Header(5, 2).Doubles(DistinctValues());
    bare.bytes = testing::Bytes(b.chunk);
    // kResultFalse does not mean that nothing changed: the chunk is applied before the missing
    // word is noticed, as the values and the colour below show.
    EXPECT_EQ(q.component->setState(&bare), kResultFalse);
    EXPECT_EQ(Values(*q.plugin), DistinctValues());
    EXPECT_EQ(q.plugin->accentColourIndex.load(), 2);

    // An unknown version: the word is the last four bytes.
    testing::QuelmarInstance r;
    FakeStream future;
    ChunkBuilder f;
    f.Header(6, 2).Doubles(DistinctValues()).Int(1);
    future.bytes = testing::Bytes(f.chunk);
    // The reader's stop at four bytes before the end pays off here: the bypass state survives a
    // chunk whose layout is unknown, although its values are not taken.
    EXPECT_EQ(r.component->setState(&future), kResultOk);
    EXPECT_TRUE(r.plugin->HostBypassed());
    EXPECT_EQ(r.plugin->accentColourIndex.load(), 0);
    EXPECT_NE(Values(*r.plugin), DistinctValues());

    // A legacy state with its colour record, then the word.
    testing::QuelmarInstance s;
    FakeStream legacy;
    ChunkBuilder l;
    // 192 bytes of doubles and a 12-byte record put the bypass word at 204, right where the legacy
    // reader stops.
    l.Doubles(DistinctValues()).LegacyColour(3).Int(1);
    legacy.bytes = testing::Bytes(l.chunk);
    EXPECT_EQ(s.component->setState(&legacy), kResultOk);
    EXPECT_TRUE(s.plugin->HostBypassed());
    EXPECT_EQ(s.plugin->accentColourIndex.load(), 3);
    EXPECT_EQ(Values(*s.plugin), DistinctValues());
}

TEST(StateChunkThroughVst3, AStreamOverTheLimitIsRefusedUntouched) {
    testing::QuelmarInstance q;
    q.plugin->StoreAccentColourIndex(2);
    FakeStream huge;
    ChunkBuilder b;
    b.Header(5, 4).Doubles(DistinctValues());
    huge.bytes = testing::Bytes(b.chunk);
    // The stream starts with a complete valid chunk and is one byte over the limit, so its size is
    // the one reason to refuse it. The colour staying at 2 instead of 4 shows that the refusal
    // comes before anything is applied.
    huge.bytes.resize(fw::Vst3Plugin::kMaxStateBytes + 1, 0);
    EXPECT_EQ(q.component->setState(&huge), kResultFalse);
    EXPECT_EQ(q.plugin->accentColourIndex.load(), 2);
    EXPECT_NE(Values(*q.plugin), DistinctValues());
}

}  // namespace
}  // namespace morvelt
