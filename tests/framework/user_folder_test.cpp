/*
 * Pins down where UserAppSupportPath finds the per-user data folder and how
 * OverrideUserAppSupportPath takes precedence over that lookup. On Windows the result has to stay
 * the same while LOCALAPPDATA is changed; elsewhere a table of environment values walks the
 * fallback chain. The environment and the override are state of the whole process, so a test that
 * sets the override clears it again before it ends.
 */
#include "framework/user_folder.h"

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "framework/utf8_path.h"
#include "support/scratch.h"

namespace morvelt::fw {
namespace {

#if defined(_WIN32)

TEST(UserAppSupportPath, IsTheLocalApplicationDataFolderAsUtf8) {
    const std::string path = UserAppSupportPath();
    ASSERT_FALSE(path.empty());
    const std::filesystem::path native = PathFromUtf8(path);
    EXPECT_TRUE(native.is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::is_directory(native)) << path;
    EXPECT_NE(path.back(), '\\');
    // The known folder, not the environment: a changed LOCALAPPDATA (which
    // the system sets to the same folder at log-on) does not move it.
    if (const char* env = std::getenv("LOCALAPPDATA")) {
        EXPECT_EQ(path, env);
    }
    testing::ScopedEnvironment moved("LOCALAPPDATA", "C:\\elsewhere");
    EXPECT_EQ(UserAppSupportPath(), path);
}

#else

using ScopedEnv = testing::ScopedEnvironment;

// Looks up the real user id in the password database, the last fallback, so the expected value
// comes from the machine that runs the test.
std::string PasswordHome() {
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

TEST(UserAppSupportPath, FollowsXdgThenHomeThenThePasswordDatabase) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const std::string pwHome = PasswordHome();
    ASSERT_FALSE(pwHome.empty());
    // A home of / is dropped before the suffix is added, which gives /.local/share and not
    // //.local/share.
    const std::string pwExpected = (pwHome == "/" ? std::string() : pwHome) + "/.local/share";
    // A trailing slash is removed, and a relative path is passed over: relative/xdg with /home/u
    // ends at /home/u/.local/share.
    for (const Case& c : {Case{"/tmp/xdg", "/home/u", "/tmp/xdg"},
                          Case{"/tmp/xdg/", "/home/u", "/tmp/xdg"},
                          Case{"relative/xdg", "/home/u", "/home/u/.local/share"},
                          Case{"", "/home/u/", "/home/u/.local/share"},
                          Case{nullptr, "/home/u", "/home/u/.local/share"},
                          Case{nullptr, nullptr, pwExpected},
                          Case{nullptr, "relative", pwExpected}}) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserAppSupportPath(), c.expected)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

#endif

TEST(UserAppSupportPath, AnOverrideWinsUntilItIsCleared) {
    // Read before the override is set. Just the Windows branch compares with it, hence the
    // attribute.
    [[maybe_unused]] const std::string platform = UserAppSupportPath();
    const std::string moved = PathToUtf8(std::filesystem::temp_directory_path() / "quelmar-user-folder");
    OverrideUserAppSupportPath(moved);
    EXPECT_EQ(UserAppSupportPath(), moved);
#if !defined(_WIN32)
    // ... over the environment too
    testing::ScopedEnvironment xdg("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(UserAppSupportPath(), moved);
    OverrideUserAppSupportPath("");
    // Clearing brings back the live lookup, so the variable changed while the override was in
    // force now decides.
    EXPECT_EQ(UserAppSupportPath(), "/tmp/xdg");
#else
    OverrideUserAppSupportPath("");
    EXPECT_EQ(UserAppSupportPath(), platform);
#endif
}

}  // namespace
}  // namespace morvelt::fw
