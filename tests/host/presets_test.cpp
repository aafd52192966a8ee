// Presets end to end: saved by one instance through quelmar-host, listed and
// loaded by another, with the presets folder under a private XDG_DATA_HOME.

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "audio_file.h"
#include "command_line.h"
#include "host_fixture.h"
#include "plugin_presets.h"

namespace morvelt::hosttest {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and points XDG_DATA_HOME into it, so presets of the
// user running the tests are neither seen nor changed. Run drives the command line inside this
// process, which therefore sees the changed environment.
class Presets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Module(), nullptr);
        module = std::getenv("QUELMAR_MODULE");
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quelmar-presets-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // an unset variable apart from an empty one, so TearDown can restore either.
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldXdg = old;
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        presets = dir / "data" / "Quelmar" / "presets";
    }
    void TearDown() override {
        if (oldXdg) setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int Run(std::vector<std::string> args) {
        // Both streams are emptied first, so `out` and `err` hold the text of the latest run only.
        out.str("");
        err.str("");
        return testhost::RunCommandLine(args, out, err);
    }
    static std::string Slurp(const fs::path& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The plain value of a parameter in a saved state file (version 5).
    static double StateValue(const std::string& state, int index) {
        // A file too short to hold the value yields NaN, which fails both EXPECT_NEAR and
        // EXPECT_EQ. The values are 8-byte doubles after a 24-byte header: index 2 starts at byte
        // 40 and needs at least 48 bytes.
        double v = std::nan("");
        if (state.size() >= 24 + 8 * static_cast<std::size_t>(index + 1))
            std::memcpy(&v, state.data() + 24 + 8 * index, 8);
        return v;
    }

    std::string module;
    fs::path dir;
    fs::path presets;
    std::optional<std::string> oldXdg;
    std::ostringstream out, err;
};

TEST_F(Presets, APresetSavedByOneInstanceLoadsInAnother) {
    ASSERT_EQ(Run({"--param", "Output=-6", "--param", "Air=30", "--param", "BEEF Knob=High", "--save-preset",
                   "Lead vox", module}),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "preset    saved \"Lead vox\"\n");
    const std::string text = Slurp(presets / "Lead vox.qlmpreset");
    // rfind with position 0 can match only at the start, so this is a prefix test; the encoded
    // state after it is not compared.
    EXPECT_EQ(text.rfind("Quelmar preset 1\nname=Lead vox\nstate=", 0), 0u) << text;

    ASSERT_EQ(Run({"--list-presets", module}), 0) << err.str();
    EXPECT_EQ(out.str(), "user      Lead vox\n");

    // A fresh instance starts from the defaults; the preset brings the values.
    const fs::path state = dir / "state.bin";
    // The saved state is the way to look at the values: this run sets no parameter itself, so what
    // the file holds beyond the defaults came from the preset.
    ASSERT_EQ(Run({"--load-preset", "Lead vox", "--save-state", state.string(), module}), 0) << err.str();
    EXPECT_EQ(out.str(), "preset    loaded \"Lead vox\"\n");
    const std::string saved = Slurp(state);
    EXPECT_NEAR(StateValue(saved, kOutput), -6.0, 1e-9);
    EXPECT_NEAR(StateValue(saved, kAir), 30.0, 1e-9);
    EXPECT_EQ(StateValue(saved, kBeefKnob), 1.0);

    // And a render with it.
    const std::string input = (dir / "in.wav").string();
    // One channel of 9600 frames, 0.2 seconds at 48000 Hz. Only the exit code of the render is
    // checked, not its sound.
    ASSERT_TRUE(testhost::WriteAudioFile(input, VoiceLike(1, 9600, 48000, 5), testhost::SampleFormat::Float32));
    EXPECT_EQ(Run({"--quiet", "--load-preset", "Lead vox", module, input, (dir / "out.wav").string()}), 0) << err.str();
}

TEST_F(Presets, ReportsWhatItCouldNotDo) {
    EXPECT_EQ(Run({"--load-preset", "Nothing", module}), 1);
    EXPECT_NE(err.str().find("no user preset \"Nothing\""), std::string::npos) << err.str();
    // With one word after it, the option lacks either its name or the module. Such misuse of the
    // command line exits with 2, while a well-formed request that fails, like the missing preset
    // above, exits with 1.
    EXPECT_EQ(Run({"--save-preset", module}), 2);
    EXPECT_EQ(Run({"--list", "--list-presets", module}), 2);
    // Nothing has been saved in this test, and an empty list still counts as success.
    ASSERT_EQ(Run({"--list-presets", module}), 0) << err.str();
    EXPECT_EQ(out.str(), "");
}

TEST_F(Presets, HostileFilesInTheFolderAreLeftOut) {
    // Saving a good preset first creates the folder for the files below and leaves one entry that
    // the listing must still show.
    ASSERT_EQ(Run({"--save-preset", "Good", module}), 0) << err.str();
    // Opening a pipe for reading normally blocks until a writer appears, so a listing that simply
    // opened every name would hang here.
    ASSERT_EQ(mkfifo((presets / "Pipe.qlmpreset").c_str(), 0600), 0);
    std::ofstream(presets / "Huge.qlmpreset")
        << "Quelmar preset 1\nname=Huge\nstate=" << std::string(1 << 20, 'A') << "\n";
    // The literal is split because a hex escape takes in every hex digit that follows, and E is
    // one.
    std::ofstream(presets / "Junk.qlmpreset") << "\x7f"
                                                 "ELF garbage";
    ASSERT_EQ(Run({"--list-presets", module}), 0) << err.str();
    EXPECT_EQ(out.str(), "user      Good\n");
}

TEST_F(Presets, NonFiniteValuesInAPresetFileNeverReachTheHost) {
    // Edited by hand: NaN and infinities where the parameters are.
    std::string state;
    // Appends the four bytes in the machine's own order, as StateValue reads its doubles.
    auto put32 = [&](std::int32_t v) { state.append(reinterpret_cast<const char*>(&v), 4); };
    put32(0x564C5331);
    put32(5);
    put32(0);
    put32(542);
    put32(476);
    put32(0);
    for (int i = 0; i < kPluginParameterCount; ++i) {
        // The remainder picks NaN, +infinity and -infinity in turn, so the 24 parameters get eight
        // of each.
        const double v = i % 3 == 0 ? kNaN : i % 3 == 1 ? kInf : -kInf;
        state.append(reinterpret_cast<const char*>(&v), 8);
    }
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Six 4-byte fields and 24 doubles make 216 bytes, or 72 groups of three. The reads at i + 1
    // and i + 2 depend on that: a length not divisible by three would run past the end.
    for (std::size_t i = 0; i < state.size(); i += 3) {  // 216 bytes: no padding
        const unsigned v = (static_cast<unsigned char>(state[i]) << 16) |
                           (static_cast<unsigned char>(state[i + 1]) << 8) | static_cast<unsigned char>(state[i + 2]);
        // Splits the 24 bits into four 6-bit indices, highest first: bytes 31 53 4C (hex) give 12,
        // 21, 13, 12, which is "MVNM".
        for (int s = 18; s >= 0; s -= 6) b64 += kAlphabet[(v >> s) & 63];
    }
    // No preset was saved in this test, so the folder does not exist yet.
    fs::create_directories(presets);
    std::ofstream(presets / "Broken.qlmpreset") << "Quelmar preset 1\nname=Broken\nstate=" << b64 << "\n";

    Host host;
    ASSERT_TRUE(host);
    // Drops events from setting up the instance, so the count below covers only the load.
    host.Handler().ClearEvents();
    ASSERT_TRUE(testhost::LoadUserPreset(*host, "Broken"));
    int performs = 0;
    for (const testhost::EditEvent& e : host.Handler().Events()) {
        if (e.kind != testhost::EditEvent::Kind::Perform) continue;
        ++performs;
        EXPECT_TRUE(std::isfinite(e.value) && e.value >= 0 && e.value <= 1) << "param " << e.id << ": " << e.value;
    }
    // A bad value may not simply be skipped: the host must still get 24 edits, each with a usable
    // number.
    EXPECT_EQ(performs, kPluginParameterCount);
    for (int i = 0; i < kPluginParameterCount; ++i) {
        const double n = host->Normalized(static_cast<Steinberg::Vst::ParamID>(i));
        EXPECT_TRUE(n >= 0 && n <= 1) << i;
    }
    const auto current = testhost::QueryCurrentPreset(*host);
    ASSERT_TRUE(current);
    // The preset counts as loaded under its own name even though none of its values was finite.
    EXPECT_EQ(current->name, "Broken");
    EXPECT_FALSE(current->isFactory);
}

}  // namespace
}  // namespace morvelt::hosttest
