// The preset store: file names from preset names, choosing and finding a
// preset's file, writing, listing, and the factory preset.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "services/presets/preset_store.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::ScratchFolder;
using testing::WriteText;

// Default state for the presets these tests write. It is short on purpose of comparison: the
// listing test expects these eight bytes back unchanged.
const std::vector<std::uint8_t> kState = {'V', 'L', 'S', '1', 5, 0, 0, 0};

// Builds the whole text of a preset file. The tests use it both to plant files and as the expected
// content, so two presets that share a stem are told apart by the name inside the text.
std::string PresetText(const std::string& name) { return ComposePresetText(kPresetFormat, name, kState); }

std::vector<std::string> Names(const std::vector<PresetEntry>& entries) {
    std::vector<std::string> names;
    for (const PresetEntry& e : entries) names.push_back(e.name);
    return names;
}

// The stem rules, seen from outside: characters a file name cannot hold become "-", spaces and
// dots are trimmed at both ends, and a stem left empty becomes "Preset". Device names match in
// either case and by the part before the first dot, so "aux.txt" gets a "-" but "console" and
// "COM0" do not. "../../etc/passwd" first becomes "..-..-etc-passwd", then loses its leading dots.
TEST(PresetFileStem, MakesASafeFileName) {
    const std::string letters100(100, 'a');
    // The limit is 80 bytes, not characters, and a cut must not split a UTF-8 sequence. With 79
    // letters and a two-byte character the name has 81 bytes; cutting at 80 would keep half the
    // character, so the stem ends at 79.
    const std::string letters79(79, 'b');
    const std::string twoByte = "\xC3\xA9";
    const std::string threeByte = "\xE2\x82\xAC";
    const std::pair<std::string, std::string> cases[] = {
        {"Lead vox", "Lead vox"},
        {"A/B: take?", "A-B- take-"},
        {" .Warm. ", "Warm"},
        {"...", "Preset"},
        {"", "Preset"},
        {"  ", "Preset"},
        {"con", "con-"},
        {"NUL", "NUL-"},
        {"aux.txt", "aux.txt-"},
        {"Com1.live", "Com1.live-"},
        {"lpt9", "lpt9-"},
        {"COM0", "COM0"},
        {"LPT10", "LPT10"},
        {"console", "console"},
        {letters100, std::string(80, 'a')},
        {letters79 + twoByte, letters79},
        {std::string(78, 'c') + threeByte, std::string(78, 'c')},
        {std::string(80, 'd') + twoByte, std::string(80, 'd')},
        {"a\tb\nc", "a-b-c"},
        {"q\"*<>\\|x", "q------x"},
        {"..", "Preset"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {std::string("a\0b", 3), "a-b"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        // The cut happens before the trim: trailing spaces left by it go too.
        {std::string(79, 'e') + "  tail", std::string(79, 'e')},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(PresetFileStem(name), stem) << "name \"" << name << "\"";
}

class PresetStore : public ::testing::Test {
protected:
    // Choose gives the file a save would use, Find the file an existing preset is in. Both answer
    // with an empty path when there is none.
    fs::path Choose(const std::string& name) { return ChoosePresetFile(kPresetFormat, folder.path(), name); }
    fs::path Find(const std::string& name) { return FindUserPresetFile(kPresetFormat, folder.path(), name); }
    // Drops the error text; a test that checks the text calls WritePresetFile itself.
    bool Write(const std::string& name, std::vector<std::uint8_t> state = kState) {
        std::string error;
        return WritePresetFile(kPresetFormat, folder.path(), name, state, error);
    }
    ScratchFolder folder;
};

// "A/B" and "A|B" both give the stem "A-B", so the second save must move on to "A-B-1" and not
// overwrite the first.
TEST_F(PresetStore, NamesWithOneStemTakeTheirOwnFiles) {
    ASSERT_TRUE(Write("A/B"));
    ASSERT_TRUE(Write("A|B"));
    EXPECT_EQ(ReadText(folder / "A-B.qlmpreset"), PresetText("A/B"));
    EXPECT_EQ(ReadText(folder / "A-B-1.qlmpreset"), PresetText("A|B"));
    // Saving again rewrites each one's own file.
    ASSERT_TRUE(Write("A|B", {'V', 'L', 'S', '1', 9}));
    ASSERT_TRUE(Write("A/B"));
    EXPECT_EQ(ReadText(folder / "A-B.qlmpreset"), PresetText("A/B"));
    EXPECT_EQ(ReadText(folder / "A-B-1.qlmpreset"), ComposePresetText(kPresetFormat, "A|B", {'V', 'L', 'S', '1', 9}));
    // A third file would mean that saving "A|B" again took a fresh candidate and left its own file
    // stale.
    EXPECT_FALSE(fs::exists(folder / "A-B-2.qlmpreset"));
    EXPECT_EQ(Find("A|B"), folder / "A-B-1.qlmpreset");
}

// A folder, a foreign text file and a dangling link each occupy the first candidate. The store has
// to pass over all of them and use the "-1" name.
TEST_F(PresetStore, NeverChoosesAFileThatIsNotThatPreset) {
    fs::create_directory(folder / "Dir.qlmpreset");
    WriteText(folder / "Notes.qlmpreset", "my notes\n");
    std::vector<std::string> names = {"Dir", "Notes"};
    // A dangling link, where the system lets a user make one (Windows
    // usually does not).
    std::error_code noLinks;
    // The error_code overload does not throw, so a refused link just drops that case from the
    // list.
    fs::create_symlink(folder / "nowhere", folder / "Link.qlmpreset", noLinks);
    if (!noLinks) names.push_back("Link");
    for (const std::string& name : names) {
        EXPECT_EQ(Choose(name), folder / (name + "-1.qlmpreset")) << name;
        // Has to run before the write below, which creates a preset that Find would return.
        EXPECT_TRUE(Find(name).empty()) << name;
        ASSERT_TRUE(Write(name)) << name;
    }
    EXPECT_EQ(ReadText(folder / "Notes.qlmpreset"), "my notes\n");
    if (!noLinks) EXPECT_TRUE(fs::is_symlink(folder / "Link.qlmpreset"));
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

TEST_F(PresetStore, AStemWhoseCandidatesAreAllTakenTakesNoFile) {
    WriteText(folder / "X.qlmpreset", PresetText("other 0"));
    // With "X" itself this fills 1000 candidates, "X" and "X-1" to "X-999", each holding another
    // preset's name. The search ends there, so "X-1000" is never tried and the save fails with an
    // error text.
    for (int k = 1; k < 1000; ++k) {
        WriteText(folder / ("X-" + std::to_string(k) + ".qlmpreset"), PresetText("other " + std::to_string(k)));
    }
    EXPECT_TRUE(Choose("X").empty());
    EXPECT_TRUE(Find("X").empty());
    std::string error;
    EXPECT_FALSE(WritePresetFile(kPresetFormat, folder.path(), "X", kState, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(folder / "X.qlmpreset"), PresetText("other 0"));
    EXPECT_FALSE(fs::exists(folder / "X-1000.qlmpreset"));
}

TEST_F(PresetStore, AListedPresetIsFoundByItsOwnFile) {
    // Renamed by hand: the file name no longer follows from the name.
    WriteText(folder / "old name.qlmpreset", PresetText("Chorus"));
    // Saved while the first candidate was taken, which is gone since.
    WriteText(folder / "Verse-1.qlmpreset", PresetText("Verse"));
    // No candidate built from "Chorus" exists, so the file can be found only by the name stored
    // inside it.
    EXPECT_EQ(Find("Chorus"), folder / "old name.qlmpreset");
    EXPECT_EQ(Find("Verse"), folder / "Verse-1.qlmpreset");
    EXPECT_TRUE(Find("Bridge").empty());
    // Saving keeps to the stem rule.
    EXPECT_EQ(Choose("Verse"), folder / "Verse.qlmpreset");
}

// Order follows the preset names, not the file names, and compares raw bytes: "A" (0x41), "Z"
// (0x5A), "b" (0x62), then 0xC3. A sort that ignored case or followed a locale would put "beta"
// before "Zed".
TEST_F(PresetStore, ListsReadablePresetsSortedByBytes) {
    WriteText(folder / "b.qlmpreset", PresetText("beta"));
    WriteText(folder / "a.qlmpreset", PresetText("Alpha"));
    WriteText(folder / "z.qlmpreset", PresetText("Zed"));
    WriteText(folder / "u.qlmpreset", PresetText("\xC3\xA9t\xC3\xA9"));
    // The extension must match exactly, in lower case and at the end of the name; the next two
    // files hold valid preset text and are still left out.
    WriteText(folder / "c.QLMPRESET", PresetText("upper case"));
    WriteText(folder / "d.qlmpreset.partial", PresetText("partial"));
    WriteText(folder / "notes.txt", PresetText("text"));
    // The right extension is not enough: text that does not parse as a preset is skipped, without
    // failing the whole listing.
    WriteText(folder / "broken.qlmpreset", "Quelmar preset 1\nname=broken\n");
    fs::create_directory(folder / "dir.qlmpreset");
    const std::vector<PresetEntry> list = ListUserPresets(kPresetFormat, folder.path());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Zed", "beta", "\xC3\xA9t\xC3\xA9"}));
    for (const PresetEntry& e : list) {
        EXPECT_EQ(e.state, kState);
        EXPECT_EQ(e.path.parent_path(), folder.path());
    }
    EXPECT_TRUE(ListUserPresets(kPresetFormat, folder / "missing").empty());
}

TEST_F(PresetStore, AnUnknownFolderHoldsAndTakesNothing) {
    const fs::path here = fs::current_path();
    // An empty folder path joined with a file name is relative to the current folder. Moving into
    // the scratch folder, with a matching "Warm" there, makes such a slip visible.
    fs::current_path(folder.path());
    WriteText("Warm.qlmpreset", PresetText("Warm"));
    std::string error;
    EXPECT_FALSE(WritePresetFile(kPresetFormat, fs::path(), "New", kState, error));
    EXPECT_TRUE(ChoosePresetFile(kPresetFormat, fs::path(), "Warm").empty());
    EXPECT_TRUE(FindUserPresetFile(kPresetFormat, fs::path(), "Warm").empty());
    EXPECT_TRUE(ListUserPresets(kPresetFormat, fs::path()).empty());
    // Restored before the fixture removes the scratch folder. The checks above are EXPECT because
    // a failing ASSERT would return early and skip this line.
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(folder / "New.qlmpreset"));
    EXPECT_FALSE(fs::exists(folder / "Preset.qlmpreset"));
}

TEST_F(PresetStore, WritesIntoAFolderItCreates) {
    const fs::path presets = folder / "Quelmar" / "presets";
    std::string error;
    ASSERT_TRUE(WritePresetFile(kPresetFormat, presets, "Lead vox", kState, error)) << error;
    EXPECT_EQ(ReadText(presets / "Lead vox.qlmpreset"), PresetText("Lead vox"));
    // No partial file may stay behind once the preset is in place.
    EXPECT_FALSE(fs::exists(presets / "Lead vox.qlmpreset.partial"));
}

// Copies the bytes, since the position in the buffer need not be aligned for a double. There is no
// bounds check: the caller makes sure that pos + 8 lies within the state.
double DoubleAt(const std::vector<std::uint8_t>& state, std::size_t pos) {
    double v = 0;
    std::memcpy(&v, state.data() + pos, 8);
    return v;
}

std::int32_t Int32At(const std::vector<std::uint8_t>& state, std::size_t pos) {
    std::int32_t v = 0;
    std::memcpy(&v, state.data() + pos, 4);
    return v;
}

// Pins the factory state field by field: six 32-bit integers take bytes 0 to 23, then 22 doubles
// take 176 bytes, 200 in all.
TEST(FactoryPresets, HoldLiveVocalsWithItsExactValues) {
    const std::vector<PresetEntry>& list = FactoryPresets();
    // The same address twice: callers share one list, which is not rebuilt for each call.
    EXPECT_EQ(&list, &FactoryPresets());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(FactoryPresetNames(), std::vector<std::string>{"Live vocals"});
    const PresetEntry& live = list[0];
    EXPECT_EQ(live.name, "Live vocals");
    EXPECT_TRUE(live.path.empty());
    // An ASSERT, because the reads below go up to byte 199 unchecked.
    ASSERT_EQ(live.state.size(), 200u);
    EXPECT_EQ(Int32At(live.state, 0), 0x564C5331);
    EXPECT_EQ(Int32At(live.state, 4), 5);
    EXPECT_EQ(Int32At(live.state, 8), 5);
    EXPECT_EQ(Int32At(live.state, 12), 406);
    EXPECT_EQ(Int32At(live.state, 16), 356);
    EXPECT_EQ(Int32At(live.state, 20), 0);
    const double values[22] = {0,   26,   40.6,  0, 100.32597472228731, 11999.999999999993, 1, 1,
                               0,   0,    70.6,  90, 3.9593231201171886, -47.25106430053711, 13.617070515950477,
                               1999.9999999999998, 30, -22, 0, 10000.00000000001, 38, 0};
    // Compares exactly, without tolerance, so 11999.999999999993 rounded to 12000 would fail. The
    // last value starts at 24 + 8 * 21 = 192.
    for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(DoubleAt(live.state, 24 + 8 * i), values[i]) << "value " << i;
}

}  // namespace
}  // namespace morvelt
