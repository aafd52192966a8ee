#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/scratch.h"

// Test helpers for the file services: a private scratch folder removed at the
// end of the test, and small file utilities.
namespace morvelt::testing {

class ScratchFolder {
public:
    ScratchFolder() {
#if defined(_WIN32)
        path_ = MakeScratchFolder("quelmar-services");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "quelmar-services-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#if !defined(_WIN32)
// The permission bits of a file or folder (not following a final link).
inline unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

#endif

// Sets an environment variable (or unsets it for nullptr) for one scope.
using ScopedEnv = ScopedEnvironment;

#if !defined(_WIN32)
// Sets the process umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};
#endif

}  // namespace morvelt::testing
