/*
 * Works out the per-user data folder from the environment first and the password database last,
 * accepting absolute paths only and giving an empty string when no source has one.
 */
#include "framework/user_folder.h"

#include <cstdlib>
#include <vector>

#if defined(__unix__)
#include <pwd.h>
#include <unistd.h>
#endif

namespace morvelt::fw {

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// "/" itself survives, because the loop stops at one character.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string PasswordDatabaseHome() {
#if defined(__unix__)
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir)) {
        // The path lives in `buffer`; the returned string copies it before the buffer goes away.
        return found->pw_dir;
    }
#endif
    return {};
}

}  // namespace

std::string UserAppSupportPath() {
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
    // Gives "/.local/share" rather than "//.local/share" when home is the root.
    if (home == "/") home.clear();
    return home + "/.local/share";
}

}  // namespace morvelt::fw
