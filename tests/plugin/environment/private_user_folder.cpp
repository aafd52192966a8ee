// Linked into every in-process plug-in test and every benchmark: before any
// test or benchmark runs, the per-user data folder points at a private
// temporary folder (removed at exit) whose maker folder holds the
// updates-off marker, and the feed address at a closed loopback port. No
// instance made there reads or writes the user's own files, and none starts
// a real update check.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/settings_folder.h"
#include "services/updates/update_check.h"

namespace {

struct PrivateUserFolder {
    PrivateUserFolder() {
        char pattern[] = "/tmp/quelmar-plugin-test-XXXXXX";
        if (const char* dir = ::mkdtemp(pattern)) path = dir;
        if (path.empty()) return;
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        // Port 9 (discard) on loopback: refused at once, should a test
        // switch checks back on.
        ::setenv("MORVELT_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
        const std::filesystem::path maker = morvelt::MakerFolder(path);
        std::error_code ec;
        std::filesystem::create_directories(maker, ec);
        std::ofstream(maker / morvelt::updates::kMarkerFileName) << morvelt::updates::kMarkerText;
    }
    ~PrivateUserFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const PrivateUserFolder gPrivateUserFolder;

}  // namespace
