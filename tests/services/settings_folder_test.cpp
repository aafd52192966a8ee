/*
 * Checks where the per-user folders lie and how the preferences file is read and written. The path
 * tests steer the result through environment variables or a base passed in, and compare paths
 * without creating anything. The file tests work in a scratch folder of their own and go through
 * ReadPreferences and WritePreferences. The reader changes the caller's flag when it finds a
 * logging line and otherwise leaves it alone, so the flag's starting value matters in each check.
 * Failures show up just as unchanged files and flags.
 */
#include "services/settings_folder.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using testing::ModeOf;
using testing::ReadText;
using testing::ScopedEnv;
using testing::ScopedUmask;
using testing::ScratchFolder;
using testing::WriteText;

TEST(SettingsFolder, LiesInThePerUserDataFolder) {
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(SettingsFolder(), fs::path("/tmp/xdg-data/Quelmar"));
    EXPECT_EQ(PreferencesPath(), fs::path("/tmp/xdg-data/Quelmar/preferences.ini"));
    EXPECT_EQ(PresetsFolder(), fs::path("/tmp/xdg-data/Quelmar/presets"));
    EXPECT_EQ(LogsFolder(), fs::path("/tmp/xdg-data/Quelmar/logs"));
    EXPECT_FALSE(fs::exists("/tmp/xdg-data/Quelmar"));  // nothing is created

    // A relative XDG_DATA_HOME is ignored and the folder under HOME is used. The guards are undone
    // in reverse order, so the first one ends up restoring the value from before the test.
    ScopedEnv relative("XDG_DATA_HOME", "relative");
    ScopedEnv home("HOME", "/home/singer");
    EXPECT_EQ(SettingsFolder(), fs::path("/home/singer/.local/share/Quelmar"));
}

// Appending "Quelmar" to an empty base would give a relative path, and files would land in
// whatever folder the process runs in.
TEST(SettingsFolder, AnUnknownBaseGivesEmptyPathsNotRelativeOnes) {
    EXPECT_EQ(SettingsFolder(""), fs::path());
    EXPECT_EQ(MakerFolder(""), fs::path());
    EXPECT_EQ(SettingsFolder("/base"), fs::path("/base/Quelmar"));
    EXPECT_EQ(MakerFolder("/base"), fs::path("/base/Morvelt/PluginData"));
}

class PreferencesFile : public ::testing::Test {
protected:
    ScratchFolder dir;
    // Built from dir, so it must stay declared after it: members are initialized in declaration
    // order.
    fs::path file = dir / "preferences.ini";

    // The start value tells "read as false" from "left unchanged", which look the same when
    // starting from false.
    bool LoggingAfterReading(const std::string& text, bool start = false) {
        WriteText(file, text);
        bool logging = start;
        ReadPreferences(logging, file);
        return logging;
    }
};

TEST_F(PreferencesFile, ReadsTheLastLoggingLineAsAnInteger) {
    const std::string comment = std::string(kPreferencesComment) + "\n";
    struct Case {
        std::string text;
        bool expected;
    };
    // The value runs from the first "=" and is read like an integer prefix: "+7x" is 7, "yes" and
    // an empty value are 0, and anything but 0 means on. A number too large to hold still counts
    // as on. The key must match exactly from the start of its line, and the last matching line
    // wins.
    for (const Case& c : {Case{"logging=1\n", true},
                          Case{"logging=0\n", false},
                          Case{"logging= 2\n", true},
                          Case{"logging=yes\n", false},
                          Case{"logging=\n", false},
                          Case{"logging=-1", true},  // no final line end
                          Case{"logging=+7x\n", true},
                          Case{"logging=99999999999999999999999\n", true},
                          Case{"logging=1\r\n", true},
                          Case{comment + "logging=1\r\n", true},
                          Case{" logging=1\n", false},
                          Case{"Logging=1\n", false},
                          Case{"logging =1\n", false},
                          Case{"logging=1\nlogging=0\n", false},
                          Case{"logging=0\nlogging=1\n", true},
                          Case{comment, false},
                          Case{"\n\nno equals here\nlogging=1\n", true},
                          Case{"other=1\nlogging=1=0\n", true},
                          Case{std::string("logging=1\0\n", 11), true},
                          Case{"", false}}) {
        EXPECT_EQ(LoggingAfterReading(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(PreferencesFile, WithoutALoggingLineTheValueStays) {
    EXPECT_TRUE(LoggingAfterReading("# nothing else\n", true));
    bool logging = true;
    ReadPreferences(logging, dir / "missing.ini");
    EXPECT_TRUE(logging);
    // An empty path counts as no file.
    ReadPreferences(logging, {});
    EXPECT_TRUE(logging);
    ReadPreferences(logging, dir.path());  // a folder
    EXPECT_TRUE(logging);
    // Opening a FIFO for reading normally blocks until a writer opens it, so a plain open would
    // hang the test here.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    ReadPreferences(logging, dir / "fifo.ini");  // must not wait for a writer
    EXPECT_TRUE(logging);
}

TEST_F(PreferencesFile, WriteCreatesThePrivateFolderAndExactlyTwoLines) {
    // Under this umask a folder made with the usual mode would be 0755. Getting 0700 shows that
    // the private mode is asked for, for each level created.
    ScopedUmask umask(022);
    const fs::path nested = dir / "data" / "Quelmar" / "preferences.ini";
    WritePreferences(true, nested);
    EXPECT_EQ(ReadText(nested), std::string(kPreferencesComment) + "\nlogging=1\n");
    EXPECT_EQ(ModeOf(dir / "data"), 0700u);
    EXPECT_EQ(ModeOf(dir / "data" / "Quelmar"), 0700u);

    WritePreferences(false, nested);
    EXPECT_EQ(ReadText(nested),
              "# Quelmar preferences. Belongs to this machine, not to any project.\nlogging=0\n");
    // Starts as the opposite of what the file holds, so the read has to change it.
    bool logging = true;
    ReadPreferences(logging, nested);
    EXPECT_FALSE(logging);
    WritePreferences(true, nested);
    ReadPreferences(logging, nested);
    EXPECT_TRUE(logging);
}

TEST_F(PreferencesFile, WriteFailuresAreQuiet) {
    WritePreferences(true, {});
    // A regular file stands where the parent folder should be, so the folder cannot be created;
    // the file's content must survive the attempt.
    WriteText(dir / "file", "x");
    WritePreferences(true, dir / "file" / "preferences.ini");
    EXPECT_EQ(ReadText(dir / "file"), "x");
    fs::create_directory(dir / "folder.ini");
    WritePreferences(true, dir / "folder.ini");
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    // Opening a FIFO for writing also normally blocks, until a reader comes.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    WritePreferences(true, dir / "fifo.ini");  // returns at once, no reader needed
    EXPECT_TRUE(fs::exists(dir / "fifo.ini"));
}

}  // namespace
}  // namespace morvelt
