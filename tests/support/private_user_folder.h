#pragma once

// The per-user data folder of a test process, kept away from the user's own:
// a private temporary folder removed at exit (XDG_DATA_HOME on POSIX, which
// a module the test loads follows too; on Windows the framework's override,
// which moves it for the code linked into the test, while a module it loads
// keeps the known folder of the test run's own wine prefix). Either way its
// maker folder holds the updates-off marker, and the feed address is a
// closed loopback port should a test switch checks back on: no test reaches
// the network.
//
// ScopedUserFolder moves it to another folder for one scope.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "framework/user_folder.h"
#include "framework/utf8_path.h"
#include "services/settings_folder.h"
#include "services/updates/update_check.h"
#include "support/scratch.h"

namespace morvelt::testing {

class PrivateUserFolder {
public:
    explicit PrivateUserFolder(const std::string& prefix) {
        removeAtExit_ = MakeScratchFolder(prefix);
        if (removeAtExit_.empty()) return;
#if defined(_WIN32)
        const std::string base = fw::PathToUtf8(removeAtExit_);
        fw::OverrideUserAppSupportPath(base);
#else
        SetEnvironment("XDG_DATA_HOME", removeAtExit_.c_str());
        const std::string base = removeAtExit_.string();
#endif
        // Port 9 (discard) on loopback: refused at once.
        SetEnvironment("MORVELT_UPDATES_URL", "http://127.0.0.1:9/updates.json");
        const std::filesystem::path maker = MakerFolder(base);
        std::error_code ec;
        std::filesystem::create_directories(maker, ec);
        std::ofstream(maker / updates::kMarkerFileName) << updates::kMarkerText;
        path_ = base;
    }
    ~PrivateUserFolder() {
        std::error_code ec;
        if (!removeAtExit_.empty()) std::filesystem::remove_all(removeAtExit_, ec);
    }
    PrivateUserFolder(const PrivateUserFolder&) = delete;
    PrivateUserFolder& operator=(const PrivateUserFolder&) = delete;

    // The per-user data folder, as UTF-8; empty when none could be set up.
    const std::string& path() const { return path_; }

private:
    std::filesystem::path removeAtExit_;
    std::string path_;
};

// Moves this process's per-user data folder to `folder` for one scope, then
// back: XDG_DATA_HOME on POSIX, the framework's override on Windows.
class ScopedUserFolder {
public:
    explicit ScopedUserFolder(const std::filesystem::path& folder)
#if defined(_WIN32)
        : previous_(fw::UserAppSupportPath()) {
        fw::OverrideUserAppSupportPath(fw::PathToUtf8(folder));
    }
    ~ScopedUserFolder() { fw::OverrideUserAppSupportPath(previous_); }
#else
        : xdg_("XDG_DATA_HOME", folder.c_str()) {
    }
#endif
    ScopedUserFolder(const ScopedUserFolder&) = delete;
    ScopedUserFolder& operator=(const ScopedUserFolder&) = delete;

private:
#if defined(_WIN32)
    std::string previous_;
#else
    ScopedEnvironment xdg_;
#endif
};

}  // namespace morvelt::testing
