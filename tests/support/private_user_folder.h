#pragma once

// The per-user data folder of a test process, kept away from the user's own:
// on POSIX a private temporary folder (XDG_DATA_HOME) removed at exit. On
// Windows the known local application-data folder cannot be moved, so the
// test run's own wine prefix keeps it private; it is left in place. Either
// way its maker folder holds the updates-off marker, and the feed address
// is a closed loopback port should a test switch checks back on: no test
// reaches the network.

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
#if defined(_WIN32)
        const std::string base = fw::UserAppSupportPath();
        (void)prefix;
#else
        removeAtExit_ = MakeScratchFolder(prefix);
        if (removeAtExit_.empty()) return;
        SetEnvironment("XDG_DATA_HOME", removeAtExit_.c_str());
        const std::string base = removeAtExit_.string();
#endif
        if (base.empty()) return;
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

}  // namespace morvelt::testing
