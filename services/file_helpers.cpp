#include "services/file_helpers.h"

#include <system_error>

#include "framework/utf8_path.h"

// The helpers that need nothing of the platform beyond std::filesystem; the
// rest are in file_helpers_posix.cpp and file_helpers_windows.cpp.

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// A name for a message: UTF-8, or "?" for one that has none (an unpaired
// surrogate in a Windows name).
std::string Utf8(const fs::path& path) {
    try {
        return fw::PathToUtf8(path);
    } catch (const std::system_error&) {
        return "?";
    }
}

}  // namespace

bool RemoveFileReporting(const fs::path& path, std::string& message) noexcept {
    try {
        std::error_code error;
        if (!path.empty() && fs::remove(path, error) && !error) return true;
        message = "could not delete " + Utf8(path.filename());
        return false;
    } catch (...) {
        try {
            message = "could not delete ";
        } catch (...) {
        }
        return false;
    }
}

std::vector<fs::path> ListFilesWithExtension(const fs::path& folder, std::string_view extension) noexcept {
    std::vector<fs::path> found;
    try {
        std::error_code error;
        if (folder.empty() || !fs::is_directory(folder, error) || error) return found;
        fs::directory_iterator it(folder, error);
        if (error) return found;
        for (const fs::directory_iterator end; it != end; it.increment(error)) {
            if (error) break;
            std::error_code entryError;
            if (!it->is_regular_file(entryError) || entryError) continue;
            // Compared as UTF-8, the form the extension is given in.
            if (Utf8(it->path().extension()) == extension) found.push_back(it->path());
        }
        return found;
    } catch (...) {
        return found;
    }
}

}  // namespace morvelt
