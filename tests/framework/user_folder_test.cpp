/*
 * Checks which data folder UserAppSupportPath picks. An absolute XDG_DATA_HOME wins, then an
 * absolute HOME with /.local/share added, then the home folder from the password database; empty,
 * unset and relative values fall through to the next source. ScopedEnv sets both variables for one
 * table row and puts the old values back when the row's scope ends.
 */
#include "framework/user_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace morvelt::fw {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, since a later setenv may overwrite the storage getenv points to.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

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
    // A home of "/" is dropped first, giving "/.local/share" and not "//.local/share".
    const std::string pwExpected = (pwHome == "/" ? std::string() : pwHome) + "/.local/share";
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

}  // namespace
}  // namespace morvelt::fw
