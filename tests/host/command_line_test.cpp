// quelmar-host end to end: the very code the render tool runs, on a file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "audio_file.h"
#include "command_line.h"
#include "host_fixture.h"
#include "support/scratch.h"

namespace morvelt::hosttest {
namespace {

namespace fs = std::filesystem;

// Runs the command-line entry point in-process and checks its exit code, its two text streams and
// the files it writes. SetUp gives each test a scratch folder holding a short mono voice file, and
// TearDown removes the folder. Tests go through Run, which keeps only the latest call's output in
// out and err, so these must be read before the next Run.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Module(), nullptr);
        module = std::getenv("QUELMAR_MODULE");
        dir = morvelt::testing::MakeScratchFolder("quelmar-cli-test");
        ASSERT_FALSE(dir.empty());
        input = (dir / "in.wav").string();
        AudioBuffer a = VoiceLike(1, 24000, 48000, 3);
        for (double& x : a.channels[0]) x *= 1.6;  // some peaks over the ceiling
        // Float samples can hold values beyond 1.0, so the raised peaks reach the tool without
        // being clipped in the file.
        ASSERT_TRUE(testhost::WriteAudioFile(input, a, testhost::SampleFormat::Float32));
    }
    void TearDown() override {
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return testhost::RunCommandLine(args, out, err);
    }
    // Reads in binary mode so state files compare byte for byte. A file that can't be opened gives
    // an empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    std::string module;
    fs::path dir;
    std::string input;
    std::ostringstream out, err;
};

TEST_F(CommandLine, RendersAFileWithParametersAutomationAndState) {
    const std::string output = (dir / "out.wav").string();
    const std::string state = (dir / "state.bin").string();
    // Parameters are addressed three ways here: by title, by title in lower case with a value as
    // text, and by number after #.
    ASSERT_EQ(Run({"--random-blocks", "--block", "300", "--precision", "64", "--param", "Output=-6", "--param",
                   "high-pass slope=24 dB/oct", "--param", "#65536=0", "--automate", "Input@0.1=3", "--save-state",
                   state, module, input, output}),
              0)
        << err.str();
    AudioBuffer in, rendered;
    ASSERT_TRUE(testhost::ReadAudioFile(input, in));
    ASSERT_TRUE(testhost::ReadAudioFile(output, rendered));
    EXPECT_EQ(rendered.Frames(), in.Frames());
    EXPECT_EQ(rendered.sampleRate, 48000);
    EXPECT_LE(Peak(rendered), Ceiling());
    const std::string summary = out.str();
    // The leading space in " 0 above it" matters: without it, a count such as 10 would match as
    // well.
    for (const char* word : {"length", "peak in", "peak out", "ceiling", "real time factor", " 0 above it"})
        EXPECT_NE(summary.find(word), std::string::npos) << "no \"" << word << "\" in\n" << summary;

    // The saved state carries the settings: loading it and saving again gives
    // the same bytes.
    const std::string again = (dir / "again.bin").string();
    // No --param is given this time, so the settings can only come from the loaded state.
    ASSERT_EQ(
        Run({"--quiet", "--load-state", state, "--save-state", again, module, input, (dir / "out2.wav").string()}), 0)
        << err.str();
    EXPECT_TRUE(out.str().empty());
    // Needed before the comparison, because two missing files would both read as empty and compare
    // equal.
    EXPECT_FALSE(Slurp(state).empty());
    EXPECT_EQ(Slurp(again), Slurp(state));
}

TEST_F(CommandLine, ListsTheClassAndItsParameters) {
    ASSERT_EQ(Run({"--list", module}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("\"Quelmar\""), std::string::npos);
    EXPECT_NE(text.find("parameters 25"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Vocal Target\""), std::string::npos);
}

TEST_F(CommandLine, ExplainsWhatItCannotDo) {
    const std::string output = (dir / "x.wav").string();
    struct Case {
        // These rows expect 1 when a well-formed request fails on a parameter, value, file or
        // module, and 2 when the command line itself is malformed. A bad slope value gives 1, for
        // example, while "Input=3" without its @ time gives 2.
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"--param", "Loudness=3", module, input, output}, 1, "no parameter \"Loudness\""},
        {{"--param", "High-Pass Slope=7 dB/oct", module, input, output}, 1, "does not take"},
        {{module, (dir / "missing.wav").string(), output}, 1, "cannot read"},
        {{(dir / "nothing.vst3").string(), input, output}, 1, "cannot load"},
        {{"--precision", "16", module, input, output}, 2, "--precision"},
        {{"--bogus", module, input, output}, 2, "unknown option"},
        {{module, input}, 2, "want MODULE"},
        {{"--automate", "Input=3", module, input, output}, 2, "--automate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(Run(c.args), c.code);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    // The cases that name an output all share this path, so one check shows that no failed run
    // left a file behind.
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace morvelt::hosttest
