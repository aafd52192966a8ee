// The preset text: parsing (leniency and refusals), base64, reading a file,
// and a seeded fuzz loop over the parser.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "services/presets/preset_format.h"

namespace morvelt {
namespace {

using testing::ScratchFolder;
using testing::WriteText;

const std::string kNotAPreset = "not an Quelmar preset: ";
const std::string kNoState = "the preset has no readable state: ";

struct Parsed {
    bool ok = false;
    PresetEntry entry;
    std::string error;
};

Parsed Parse(const std::string& text, const std::string& source = "Warm.qlmpreset") {
    Parsed p;
    std::istringstream in(text);
    p.ok = ParsePresetText(kPresetFormat, in, p.entry, p.error, source);
    return p;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PresetText, AcceptsWhatTheReaderIsLenientAbout) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        std::string state;
    };
    const Case cases[] = {
        {"as written", "Quelmar preset 1\nname=Warm\nstate=QUJD\n", "Warm", "ABC"},
        {"CR LF ends", "Quelmar preset 1\r\nname=Warm\r\nstate=QUJD\r\n", "Warm", "ABC"},
        {"no final LF", "Quelmar preset 1\nname=Warm\nstate=QUJD", "Warm", "ABC"},
        {"any order, unknown keys, blank lines and lines without =",
         "Quelmar preset 1\n\nstate=QUJD\ncomment\nkind=vocal\nname=Warm\n", "Warm", "ABC"},
        {"the last name wins", "Quelmar preset 1\nname=A\nname=B\nstate=QUJD\n", "B", "ABC"},
        {"a bad state then a good one", "Quelmar preset 1\nstate=QU D\nstate=QUJD\n", "", "ABC"},
        {"= inside the name", "Quelmar preset 1\nname=a=b\nstate=QUJD\n", "a=b", "ABC"},
        {"keys are exact", "Quelmar preset 1\nName=x\n name=y\nname =z\nstate=QUJD\n", "", "ABC"},
        {"an empty name", "Quelmar preset 1\nname=\nstate=QUJD\n", "", "ABC"},
        {"a control byte in the name", std::string("Quelmar preset 1\nname=a\0b\x01\nstate=QUJD\n", 37),
         std::string("a\0b\x01", 4), "ABC"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.text);
        ASSERT_TRUE(p.ok) << c.what << ": " << p.error;
        EXPECT_EQ(p.entry.name, c.name) << c.what;
        EXPECT_EQ(p.entry.state, Bytes(c.state)) << c.what;
        EXPECT_TRUE(p.entry.path.empty()) << c.what;
        EXPECT_TRUE(p.error.empty()) << c.what;
    }
}

TEST(PresetText, RefusesWithTheMessageOfItsCase) {
    struct Case {
        const char* what;
        std::string text;
        const std::string& message;
    };
    const Case cases[] = {
        {"empty", "", kNotAPreset},
        {"byte-order mark", "\xEF\xBB\xBFQuelmar preset 1\nstate=QUJD\n", kNotAPreset},
        {"leading space", " Quelmar preset 1\nstate=QUJD\n", kNotAPreset},
        {"trailing space", "Quelmar preset 1 \nstate=QUJD\n", kNotAPreset},
        {"lower case", "quelmar preset 1\nstate=QUJD\n", kNotAPreset},
        {"another version", "Quelmar preset 2\nstate=QUJD\n", kNotAPreset},
        {"header only", "Quelmar preset 1\n", kNoState},
        {"header only, no LF", "Quelmar preset 1", kNoState},
        {"empty state", "Quelmar preset 1\nname=x\nstate=\n", kNoState},
        {"state length not a multiple of 4", "Quelmar preset 1\nstate=QUJDR\n", kNoState},
        {"state with a space", "Quelmar preset 1\nstate=QU D\n", kNoState},
        {"URL-safe alphabet", "Quelmar preset 1\nstate=-_-_\n", kNoState},
        {"a good state then a bad one", "Quelmar preset 1\nstate=QUJD\nstate=QU=D\n", kNoState},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_FALSE(p.ok) << c.what;
        EXPECT_EQ(p.error, c.message + "Warm.qlmpreset") << c.what;
    }
}

TEST(PresetText, HeaderFailureLeavesTheEntryAndSuccessResetsIt) {
    PresetEntry entry{"kept", {1, 2, 3}, "/somewhere/kept.qlmpreset"};
    std::string error = "untouched";
    std::istringstream bad("Quelmar preset 9\nname=other\nstate=QUJD\n");
    EXPECT_FALSE(ParsePresetText(kPresetFormat, bad, entry, error, "x"));
    EXPECT_EQ(entry.name, "kept");
    EXPECT_EQ(entry.path, "/somewhere/kept.qlmpreset");

    error = "untouched";
    std::istringstream good("Quelmar preset 1\nstate=QUJD\n");
    ASSERT_TRUE(ParsePresetText(kPresetFormat, good, entry, error, "x"));
    EXPECT_EQ(entry.name, "");
    EXPECT_TRUE(entry.path.empty());
    EXPECT_EQ(error, "untouched");

    std::istringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(ParsePresetText(kPresetFormat, failed, entry, error, "x"));
    EXPECT_EQ(error, kNotAPreset + "x");
}

TEST(PresetText, ComposedTextHasThreeLinesAndReadsBack) {
    std::vector<std::uint8_t> state(200);
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i * 37 + 5);
    const std::string text = ComposePresetText(kPresetFormat, "Lead\r\nvox=2", state);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    const std::size_t stateLine = text.find("state=");
    ASSERT_NE(stateLine, std::string::npos);
    const std::string encoded = text.substr(stateLine + 6, text.size() - stateLine - 7);
    EXPECT_EQ(encoded.size(), 268u);
    EXPECT_EQ(encoded.back(), '=');
    EXPECT_NE(encoded[encoded.size() - 2], '=');  // one "=" only
    const Parsed p = Parse(text);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.entry.name, "Lead  vox=2");
    EXPECT_EQ(p.entry.state, state);
}

TEST(Base64, EncodesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(EncodeBase64(Bytes(plain)), encoded);
        std::vector<std::uint8_t> back{9};
        EXPECT_TRUE(DecodeBase64(encoded, back)) << encoded;
        EXPECT_EQ(back, Bytes(plain)) << encoded;
    }
}

TEST(Base64, DecodesStrictly) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(DecodeBase64("QQ==", bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{0x41});
    EXPECT_TRUE(DecodeBase64("QR==", bytes));  // unused low bits are not checked
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{0x41});
    for (const char* bad : {"QQ=", "Q===", "QQ=A", "QQ==QUJD", "=QUJ", "QUJD\n", "QU\tD", "QUJ-", "QUJ_", "Q\x80JD"}) {
        EXPECT_FALSE(DecodeBase64(bad, bytes)) << bad;
    }
    // On a failure the groups before the failing one are kept.
    EXPECT_FALSE(DecodeBase64("QUJDQU D", bytes));
    EXPECT_EQ(bytes, Bytes("ABC"));
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::mt19937 random(7);
    for (std::size_t n = 0; n < 100; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string text = EncodeBase64(bytes);
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(DecodeBase64(text, back));
        EXPECT_EQ(back, bytes);
    }
}

class PresetFile : public ::testing::Test {
protected:
    Parsed Read(const std::filesystem::path& path) {
        Parsed p;
        p.ok = ReadPresetFile(kPresetFormat, path, p.entry, p.error);
        return p;
    }
    ScratchFolder folder;
};

TEST_F(PresetFile, TakesItsPathAndItsStemForAMissingName) {
    WriteText(folder / "Vocal.mix.qlmpreset", "Quelmar preset 1\r\nstate=QUJD\r\n");
    const Parsed p = Read(folder / "Vocal.mix.qlmpreset");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.entry.name, "Vocal.mix");
    EXPECT_EQ(p.entry.path, folder / "Vocal.mix.qlmpreset");

    WriteText(folder / "Warm.qlmpreset", "Quelmar preset 1\nname=\nstate=QUJD\n");
    EXPECT_EQ(Read(folder / "Warm.qlmpreset").entry.name, "Warm");
}

TEST_F(PresetFile, RefusesWhatIsNotAReadablePresetFileByItsName) {
    WriteText(folder / "Empty.qlmpreset", "");
    WriteText(folder / "Bom.qlmpreset", "\xEF\xBB\xBFQuelmar preset 1\nstate=QUJD\n");
    // A first line without any LF, longer than a preset file may be.
    WriteText(folder / "Huge.qlmpreset", "Quelmar preset 1\nstate=" + std::string(kMaxPresetFileBytes, 'Q'));
    std::filesystem::create_directory(folder / "Folder.qlmpreset");
    for (const char* name : {"Empty.qlmpreset", "Bom.qlmpreset", "Huge.qlmpreset", "Folder.qlmpreset",
                             "Missing.qlmpreset"}) {
        const Parsed p = Read(folder / name);
        EXPECT_FALSE(p.ok) << name;
        EXPECT_EQ(p.error, kNotAPreset + name);
    }
    WriteText(folder / "Header.qlmpreset", "Quelmar preset 1");
    EXPECT_EQ(Read(folder / "Header.qlmpreset").error, kNoState + "Header.qlmpreset");
}

TEST_F(PresetFile, ReadsAFileUpToTheCap) {
    std::string text = "Quelmar preset 1\nname=Big\nstate=QUJD\n";
    text += std::string(kMaxPresetFileBytes - text.size() - 1, 'x') + "\n";
    ASSERT_EQ(text.size(), kMaxPresetFileBytes);
    WriteText(folder / "Big.qlmpreset", text);
    EXPECT_TRUE(Read(folder / "Big.qlmpreset").ok);
    WriteText(folder / "Big.qlmpreset", text + "x");
    EXPECT_FALSE(Read(folder / "Big.qlmpreset").ok);
}

#if !defined(_WIN32)
TEST_F(PresetFile, NeverWaitsOnAFifo) {
    const auto fifo = folder / "Pipe.qlmpreset";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return Read(fifo); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "reading a FIFO blocked (the test then hangs at exit)";
    const Parsed p = read.get();
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, kNotAPreset + "Pipe.qlmpreset");
}
#endif

// Mutated preset texts never crash the parser, and whatever it accepts has
// a state and a header that was exactly right.
TEST(PresetTextFuzz, SurvivesMutatedTexts) {
    std::mt19937_64 random(20261229);
    const std::vector<std::string> seeds = {
        "Quelmar preset 1\nname=Warm\nstate=MVNMVgUAAAAFAAAAlgEAAGQBAAAAAAAAAAAAAAAAAAAAAAAAAAA6QM3M\n",
        "Quelmar preset 1\r\nstate=QUJD\r\nname=a=b\r\n",
        "Quelmar preset 1\nstate=QQ==\nstate=QR==\n\n\n",
    };
    const std::string alphabet = "=\n\r \t\0AQZaz09+/-_\x80\xFF";
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 5) {
                case 0: if (at < text.size()) text[at] = static_cast<char>(random()); break;
                case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                case 2: if (at < text.size()) text.erase(at, 1 + random() % 8); break;
                case 3: text.resize(at); break;
                default: text.insert(at, text.substr(0, random() % (text.size() + 1))); break;
            }
        }
        const Parsed p = Parse(text, "fuzz");
        if (p.ok) {
            ++accepted;
            EXPECT_EQ(text.rfind("Quelmar preset 1", 0), 0u) << text;
            EXPECT_FALSE(p.entry.state.empty());
            // What was accepted is written back as three lines and reads the same.
            const Parsed again = Parse(ComposePresetText(kPresetFormat, p.entry.name, p.entry.state));
            ASSERT_TRUE(again.ok);
            EXPECT_EQ(again.entry.state, p.entry.state);
        } else {
            EXPECT_TRUE(p.error == kNotAPreset + "fuzz" || p.error == kNoState + "fuzz") << p.error;
        }
    }
    EXPECT_GT(accepted, 100);  // the loop reaches past the header
}

}  // namespace
}  // namespace morvelt
