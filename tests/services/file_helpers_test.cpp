/*
 * Checks the file helpers against a real scratch folder: bounded reads, private folder creation,
 * two ways of replacing a file, deletion and listing by extension. Each helper meets ordinary
 * files as well as links, FIFOs, folders and missing paths, since these could block a call or lead
 * it elsewhere. For the two writers, a failed call must leave the old content and no file of its
 * own, which the tests see by listing the folder afterwards. Two cases depend on the user: the
 * full-disk test needs root to mount a tmpfs, and the unreadable-folder test is skipped for root.
 */
#include "services/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using testing::ModeOf;
using testing::ReadText;
using testing::ScopedUmask;
using testing::ScratchFolder;
using testing::WriteText;

// Returns every entry, hidden ones too, so comparing the whole list also proves that no temporary
// was left under some unexpected name.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The default limit is 65536 bytes, inclusive. One byte more gives no result at all, not a
// shortened text.
TEST(ReadSmallFile, ReturnsRegularFilesUpToTheLimitAndNothingElse) {
    ScratchFolder dir;
    WriteText(dir / "limit", std::string(65536, 'a'));
    WriteText(dir / "over", std::string(65537, 'b'));
    WriteText(dir / "empty", "");
    // The length is given because the text contains a NUL, which would otherwise end it after the
    // first character.
    WriteText(dir / "binary", std::string("a\0b\r\n", 5));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "missing", dir / "dangling");
    // Links are followed: this one reads as its target, while the links to a device and to a
    // missing file give nothing.
    fs::create_symlink(dir / "binary", dir / "link");

    struct Case {
        const char* name;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{"limit", std::string(65536, 'a')},
                          Case{"over", std::nullopt},
                          Case{"empty", std::string()},
                          Case{"binary", std::string("a\0b\r\n", 5)},
                          Case{"link", std::string("a\0b\r\n", 5)},
                          Case{"missing", std::nullopt},
                          Case{"fifo", std::nullopt},  // must not wait for a writer
                          Case{"folder", std::nullopt},
                          Case{"zero", std::nullopt},  // endless device behind a link
                          Case{"dangling", std::nullopt}}) {
        // The optional keeps two cases apart: an empty file gives an empty string, an unreadable
        // one gives nullopt.
        EXPECT_EQ(ReadSmallFile(dir / c.name), c.expected) << c.name;
    }
    EXPECT_EQ(ReadSmallFile({}), std::nullopt);
}

TEST(ReadSmallFile, TheLimitCanBeChosen) {
    ScratchFolder dir;
    WriteText(dir / "ten", "0123456789");
    EXPECT_EQ(ReadSmallFile(dir / "ten", 10), "0123456789");
    // One byte below the size is refused, so the limit is compared with the full length of the
    // file.
    EXPECT_EQ(ReadSmallFile(dir / "ten", 9), std::nullopt);
    EXPECT_EQ(ReadSmallFile(dir / "ten", 0), std::nullopt);
    WriteText(dir / "big", std::string(200000, 'x'));
    EXPECT_EQ(ReadSmallFile(dir / "big", 200000)->size(), 200000u);
    // The same file that a limit of 200000 accepts is too large for the default.
    EXPECT_EQ(ReadSmallFile(dir / "big"), std::nullopt);
}

TEST(CreateFolders, CreatesEveryMissingFolderPrivateToTheUser) {
    ScratchFolder dir;
    // Under this mask a plain mkdir with 0777 would give 0755. Each new level is checked, since it
    // isn't enough for the deepest folder to be private.
    ScopedUmask umask(022);
    const fs::path deep = dir / "a" / "b" / "c";
    EXPECT_TRUE(CreateFolders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    for (const fs::path& p : {dir / "a", dir / "a" / "b", deep}) EXPECT_EQ(ModeOf(p), 0700u) << p;
    EXPECT_TRUE(CreateFolders(deep));  // already there
    // The trailing separator leaves an empty last component, which must not count as a folder to
    // create.
    EXPECT_TRUE(CreateFolders(dir / "a" / "b" / "c" / ""));

    fs::create_symlink(dir / "a", dir / "link");
    // An existing folder reached through a link is accepted as it is.
    EXPECT_TRUE(CreateFolders(dir / "link" / "b"));

    WriteText(dir / "file", "x");
    // Something already exists at this path, but it is not a folder, so success would mislead the
    // caller.
    EXPECT_FALSE(CreateFolders(dir / "file"));
    EXPECT_FALSE(CreateFolders(dir / "file" / "below"));
    EXPECT_FALSE(CreateFolders({}));
}

TEST(WriteFileAtomically, CreatesTheFolderAndReplacesTheContent) {
    ScratchFolder dir;
    ScopedUmask umask(022);
    const fs::path target = dir / "new" / "folder" / "updates.json";
    EXPECT_TRUE(WriteFileAtomically(target, "first"));
    EXPECT_EQ(ReadText(target), "first");
    EXPECT_EQ(ModeOf(dir / "new"), 0700u);
    // The folders are private, but the file gets the usual mode under the mask. A temporary
    // created as 0600 and renamed as it is would show up here.
    EXPECT_EQ(ModeOf(target), 0644u);
    // A NUL, a byte that is not valid UTF-8 and a CR LF: the content must arrive unchanged,
    // without text conversion. The length of 4 keeps the leading NUL from ending the string.
    const std::string binary("\0\xff\r\n", 4);
    EXPECT_TRUE(WriteFileAtomically(target, binary));
    EXPECT_EQ(ReadText(target), binary);
    EXPECT_TRUE(WriteFileAtomically(target, ""));
    EXPECT_EQ(ReadText(target), "");
    // After three writes only the target is left, so each temporary was renamed away.
    EXPECT_EQ(NamesIn(target.parent_path()), std::vector<std::string>{"updates.json"});
}

TEST(WriteFileAtomically, AFailureLeavesTheTargetAndNoTemporary) {
    ScratchFolder dir;
    // The target is a folder: the rename fails.
    fs::create_directory(dir / "updates.json");
    WriteText(dir / "updates.json" / "inside", "kept");
    EXPECT_FALSE(WriteFileAtomically(dir / "updates.json", "text"));
    // The temporary had already been made when the rename failed, so the failing call has to
    // delete it.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"updates.json"});
    EXPECT_EQ(ReadText(dir / "updates.json" / "inside"), "kept");

    // The folder cannot be created: a file stands where it would be.
    WriteText(dir / "plain", "x");
    EXPECT_FALSE(WriteFileAtomically(dir / "plain" / "updates.json", "text"));
    EXPECT_EQ(ReadText(dir / "plain"), "x");

    EXPECT_FALSE(WriteFileAtomically({}, "text"));
    // A path that ends in a separator has no file name to write to.
    EXPECT_FALSE(WriteFileAtomically(dir / "", "text"));
}

TEST(WriteFileAtomically, AFullDiskLeavesTheOldContentAndNoTemporary) {
    // /dev/full accepts the open and fails every write with ENOSPC, as a
    // full disk does; it cannot host a temporary, so simulate with a folder
    // on a small tmpfs when one can be mounted, else skip.
    ScratchFolder dir;
    const fs::path mount = dir / "tiny";
    fs::create_directory(mount);
    // Mounting needs root, and may be refused even then, for instance in a container; either way
    // the test is skipped, not failed.
    if (::geteuid() != 0 ||
        std::system(("mount -t tmpfs -o size=16k tmpfs '" + mount.string() + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    // Unmounts when the test ends, also after a failed ASSERT. It is declared after dir and so
    // runs before it, which lets the scratch folder be removed without a mount inside.
    struct Unmount {
        fs::path path;
        ~Unmount() { std::system(("umount '" + path.string() + "'").c_str()); }
    } unmount{mount};
    const fs::path target = mount / "updates.json";
    ASSERT_TRUE(WriteFileAtomically(target, "old"));
    // 1 MiB can't fit on a 16 KiB file system, so the write fails partway. The old content
    // survives because only the temporary was being written.
    EXPECT_FALSE(WriteFileAtomically(target, std::string(1 << 20, 'x')));
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(NamesIn(mount), std::vector<std::string>{"updates.json"});
    std::string message = "before";
    EXPECT_FALSE(WriteFileViaPartial(target, std::string(1 << 20, 'y'), message));
    // The message names the target the caller asked for, not the partial file where the write
    // really failed.
    EXPECT_EQ(message, "could not write " + target.string());
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(NamesIn(mount), std::vector<std::string>{"updates.json"});
}

TEST(WriteFileViaPartial, WritesByWayOfThePartialFile) {
    ScratchFolder dir;
    const fs::path target = dir / "presets" / "Lead vocal.qlmpreset";
    std::string message = "untouched";
    EXPECT_TRUE(WriteFileViaPartial(target, "one", message));
    EXPECT_EQ(ReadText(target), "one");
    // On success the message is left alone, so it means something only after a false result.
    EXPECT_EQ(message, "untouched");
    // A partial file left behind by an earlier crash is simply overwritten.
    WriteText(dir / "presets" / "Lead vocal.qlmpreset.partial", "stale and much longer");
    EXPECT_TRUE(WriteFileViaPartial(target, "two", message));
    EXPECT_EQ(ReadText(target), "two");
    EXPECT_EQ(NamesIn(dir / "presets"), std::vector<std::string>{"Lead vocal.qlmpreset"});
}

TEST(WriteFileViaPartial, FailuresReportThePathAndRemoveOnlyWhatTheCallMade) {
    ScratchFolder dir;
    std::string message;

    WriteText(dir / "file", "x");
    // One of the parents is a plain file, so the folder can't be created. The message still gives
    // the full path of the target.
    const fs::path unreachable = dir / "file" / "presets" / "a.qlmpreset";
    EXPECT_FALSE(WriteFileViaPartial(unreachable, "text", message));
    EXPECT_EQ(message, "could not write " + unreachable.string());

    // The target is a folder: the rename fails, the partial file goes.
    fs::create_directory(dir / "b.qlmpreset");
    // Cleared so that the text from the previous failure can't satisfy the next check.
    message.clear();
    EXPECT_FALSE(WriteFileViaPartial(dir / "b.qlmpreset", "text", message));
    EXPECT_EQ(message, "could not write " + (dir / "b.qlmpreset").string());
    EXPECT_FALSE(fs::exists(dir / "b.qlmpreset.partial"));

    // A user's folder under the partial name is not this call's to remove.
    fs::create_directory(dir / "c.qlmpreset.partial");
    EXPECT_FALSE(WriteFileViaPartial(dir / "c.qlmpreset", "text", message));
    EXPECT_TRUE(fs::is_directory(dir / "c.qlmpreset.partial"));
    EXPECT_FALSE(fs::exists(dir / "c.qlmpreset"));

    // A link under the partial name must not redirect the write elsewhere.
    WriteText(dir / "victim", "precious");
    // Opening the partial name through this link would truncate the victim. The call fails instead
    // and leaves the link, which it did not make.
    fs::create_symlink(dir / "victim", dir / "d.qlmpreset.partial");
    EXPECT_FALSE(WriteFileViaPartial(dir / "d.qlmpreset", "text", message));
    EXPECT_EQ(ReadText(dir / "victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "d.qlmpreset.partial"));

    // A FIFO under the partial name is refused at once.
    ASSERT_EQ(::mkfifo((dir / "e.qlmpreset.partial").c_str(), 0600), 0);
    EXPECT_FALSE(WriteFileViaPartial(dir / "e.qlmpreset", "text", message));
    EXPECT_TRUE(fs::exists(dir / "e.qlmpreset.partial"));
}

TEST(RemoveFileReporting, RemovesOrNamesTheFile) {
    ScratchFolder dir;
    WriteText(dir / "a.qlmpreset", "x");
    std::string message = "untouched";
    EXPECT_TRUE(RemoveFileReporting(dir / "a.qlmpreset", message));
    EXPECT_FALSE(fs::exists(dir / "a.qlmpreset"));
    EXPECT_EQ(message, "untouched");

    // A missing file is a failure too. The message holds only the file name, unlike the full path
    // that WriteFileViaPartial reports.
    EXPECT_FALSE(RemoveFileReporting(dir / "sub" / "x.qlmpreset", message));
    EXPECT_EQ(message, "could not delete x.qlmpreset");

    fs::create_directories(dir / "full" / "child");
    // Deletion is not recursive: a folder with content stays, along with its child.
    EXPECT_FALSE(RemoveFileReporting(dir / "full", message));
    EXPECT_EQ(message, "could not delete full");
    EXPECT_TRUE(fs::exists(dir / "full" / "child"));

    // A dangling link is removed itself; its missing target is not involved.
    fs::create_symlink(dir / "nowhere", dir / "link.qlmpreset");
    EXPECT_TRUE(RemoveFileReporting(dir / "link.qlmpreset", message));
    // Asks about the link itself; fs::exists would follow it and say false even if the link were
    // still there.
    EXPECT_FALSE(fs::is_symlink(dir / "link.qlmpreset"));
}

TEST(ListFilesWithExtension, ListsOnlyRegularFilesWithTheExactExtension) {
    ScratchFolder dir;
    // Only the first and the last name qualify. The others differ in case, end in .partial or in a
    // bare dot, or are a dot name, which std::filesystem treats as having no extension.
    for (const char* name : {"a.qlmpreset", "b.QLMPRESET", "c.qlmpreset.partial", ".qlmpreset", "e.qlmpreset.",
                             "tab\tname.qlmpreset"}) {
        WriteText(dir / name, "x");
    }
    // These three have the right extension but are not regular files: a folder, a link without a
    // target and a FIFO.
    fs::create_directory(dir / "d.qlmpreset");
    fs::create_symlink(dir / "nowhere", dir / "dangling.qlmpreset");
    ASSERT_EQ(::mkfifo((dir / "fifo.qlmpreset").c_str(), 0600), 0);

    std::vector<std::string> names;
    for (const fs::path& p : ListFilesWithExtension(dir.path(), ".qlmpreset")) {
        EXPECT_EQ(p.parent_path(), dir.path());
        names.push_back(p.filename().string());
    }
    // Sorted here so that the test doesn't depend on the order of the listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.qlmpreset", "tab\tname.qlmpreset"}));

    EXPECT_TRUE(ListFilesWithExtension(dir / "missing", ".qlmpreset").empty());
    // The path of a file instead of a folder gives an empty list, just as a missing folder does.
    EXPECT_TRUE(ListFilesWithExtension(dir / "a.qlmpreset", ".qlmpreset").empty());
    EXPECT_TRUE(ListFilesWithExtension({}, ".qlmpreset").empty());
}

TEST(ListFilesWithExtension, AnUnreadableFolderIsEmpty) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    ScratchFolder dir;
    fs::create_directory(dir / "closed");
    WriteText(dir / "closed" / "a.qlmpreset", "x");
    fs::permissions(dir / "closed", fs::perms::none);
    EXPECT_TRUE(ListFilesWithExtension(dir / "closed", ".qlmpreset").empty());
    // The rights are given back so the scratch folder can be emptied. The check above is an
    // EXPECT, so this line runs even when it fails.
    fs::permissions(dir / "closed", fs::perms::owner_all);
}

}  // namespace
}  // namespace morvelt
