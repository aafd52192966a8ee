/*
 * Answers where per-user application data lives: a path set for this process wins, and otherwise
 * the platform branch picked at compile time looks the folder up afresh on each call. The override
 * string is the only shared state, and a failed lookup ends as an empty string.
 */
#include "framework/user_folder.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#elif defined(__unix__)
#include <pwd.h>
#include <unistd.h>
#endif

namespace morvelt::fw {

namespace {

std::mutex overrideMutex;
std::string overridePath;  // guarded by overrideMutex; empty: none

std::string PlatformUserAppSupportPath();

}  // namespace

void OverrideUserAppSupportPath(std::string path) {
    std::lock_guard<std::mutex> lock(overrideMutex);
    overridePath = std::move(path);
}

std::string UserAppSupportPath() {
    {
        // Held only while the override is copied out; the platform lookup runs unlocked.
        std::lock_guard<std::mutex> lock(overrideMutex);
        if (!overridePath.empty()) return overridePath;
    }
    return PlatformUserAppSupportPath();
}

namespace {

#if defined(_WIN32)

std::string PlatformUserAppSupportPath() {
    PWSTR wide = nullptr;
    std::string utf8;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &wide)) && wide != nullptr) {
        // The length -1 makes n count the terminating null, so 0 (failure) and 1 (empty path) both
        // leave utf8 empty.
        const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            utf8.resize(static_cast<std::size_t>(n));
            // This call writes the null too, so a four-character ASCII path has n = 5 and is cut
            // back to 4.
            if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), n, nullptr, nullptr) == n) {
                utf8.resize(static_cast<std::size_t>(n - 1));
            } else {
                utf8.clear();
            }
        }
    }
    CoTaskMemFree(wide);
    return utf8;
}

#else

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string PasswordDatabaseHome() {
#if defined(__unix__)
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no fixed limit.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir)) {
        // pw_dir points into buffer, so it is copied into the returned string before buffer goes.
        return found->pw_dir;
    }
#endif
    return {};
}

std::string PlatformUserAppSupportPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); IsAbsolute(xdg)) {
        return WithoutTrailingSlashes(xdg);
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); IsAbsolute(env)) {
        home = env;
    } else {
        home = PasswordDatabaseHome();
    }
    if (home.empty()) return {};
    home = WithoutTrailingSlashes(home);
    // Keeps a root home from giving "//.local/share".
    if (home == "/") home.clear();
    return home + "/.local/share";
}

#endif

}  // namespace

}  // namespace morvelt::fw
