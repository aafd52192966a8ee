// The file helpers on Windows: wide (UTF-8 given) paths, atomic replacement,
// the read limit, text mode for files written in place, and refusals.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/utf8_path.h"
#include "services/file_helpers.h"
#include "support/scratch.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileHelpersWindows : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing::MakeScratchFolder("quelmar-files");
        ASSERT_FALSE(root.empty());
        // A folder name outside any ANSI code page.
        folder = root / fw::PathFromUtf8("Pr\xc3\xa9r\xc3\xa9glages \xe2\x99\xaa \xe6\x97\xa5\xe6\x9c\xac");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root, folder;
};

TEST_F(FileHelpersWindows, AtomicWritesMakeTheFoldersAndReplaceTheTargetAsBytes) {
    const fs::path target = folder / "sub" / "a.qlmpreset";
    ASSERT_TRUE(WriteFileAtomically(target, "one\nline\n"));
    EXPECT_EQ(Bytes(target), "one\nline\n");  // bytes: no CR added
    ASSERT_TRUE(WriteFileAtomically(target, "two"));
    EXPECT_EQ(Bytes(target), "two");
    std::string message;
    ASSERT_TRUE(WriteFileViaPartial(target, "three", message));
    EXPECT_EQ(ReadSmallFile(target), "three");
    // No temporary or partial file is left beside it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(target.parent_path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
    // The target is a folder: nothing replaced, the message names it in UTF-8.
    EXPECT_FALSE(WriteFileViaPartial(folder, "x", message));
    EXPECT_EQ(message, "could not write " + fw::PathToUtf8(folder));
    EXPECT_FALSE(WriteFileAtomically(folder, "x"));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(FileHelpersWindows, ReadingStopsAtTheLimitAndRefusesWhatIsNotAFile) {
    ASSERT_TRUE(CreateFolders(folder));
    const fs::path file = folder / "f.txt";
    ASSERT_TRUE(WriteFileAtomically(file, std::string(100, 'x')));
    EXPECT_EQ(ReadSmallFile(file, 100)->size(), 100u);
    EXPECT_FALSE(ReadSmallFile(file, 99));
    EXPECT_FALSE(ReadSmallFile(folder));
    EXPECT_FALSE(ReadSmallFile(folder / "missing"));
    EXPECT_FALSE(ReadSmallFile(fs::path(L"NUL")));  // a device
    EXPECT_FALSE(WriteFileInPlace(fs::path(L"NUL"), "x"));
}

TEST_F(FileHelpersWindows, FilesWrittenInPlaceAreTextWithCrLf) {
    ASSERT_TRUE(CreateFolders(folder));
    const fs::path file = folder / "preferences.ini";
    ASSERT_TRUE(WriteFileInPlace(file, "# comment\nlogging=1\n"));
    EXPECT_EQ(Bytes(file), "# comment\r\nlogging=1\r\n");
    ASSERT_TRUE(WriteFileInPlace(file, "a\n"));  // shorter: truncated
    EXPECT_EQ(Bytes(file), "a\r\n");
}

TEST_F(FileHelpersWindows, ListingMatchesTheExtensionExactlyAndRemovingReports) {
    ASSERT_TRUE(CreateFolders(folder / "d.qlmpreset"));
    for (const char* name : {"a.qlmpreset", "b.QLMPRESET", "c.qlmpreset.bak", "\xc3\xa9t\xc3\xa9.qlmpreset"}) {
        ASSERT_TRUE(WriteFileAtomically(folder / fw::PathFromUtf8(name), "x"));
    }
    std::vector<std::string> names;
    for (const fs::path& p : ListFilesWithExtension(folder, ".qlmpreset")) names.push_back(fw::PathToUtf8(p.filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.qlmpreset", "\xc3\xa9t\xc3\xa9.qlmpreset"}));
    std::string message;
    EXPECT_TRUE(RemoveFileReporting(folder / "a.qlmpreset", message));
    EXPECT_FALSE(RemoveFileReporting(folder / fw::PathFromUtf8("\xc3\xa9-missing.qlmpreset"), message));
    EXPECT_EQ(message, "could not delete \xc3\xa9-missing.qlmpreset");
}

}  // namespace
}  // namespace morvelt
