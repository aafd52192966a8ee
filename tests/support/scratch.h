#pragma once

// Scratch folders and environment variables for tests, on POSIX and Windows.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace morvelt::testing {

// A new empty folder named <prefix>-<random> in the temporary folder (/tmp
// on POSIX); an empty path when none could be made. The caller removes it.
inline std::filesystem::path MakeScratchFolder(const std::string& prefix) {
#if defined(_WIN32)
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = base / (prefix + "-" + std::to_string(random() % 1000000000ull));
        if (std::filesystem::create_directory(dir, ec)) return dir;
    }
    return {};
#else
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
#endif
}

// Sets the environment variable `name` to `value`, or removes it when value
// is null.
inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");  // an empty value removes it
#else
    if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
#endif
}

// Sets or removes an environment variable for a scope, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        SetEnvironment(name, value);
    }
    ~ScopedEnvironment() { SetEnvironment(name_, old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace morvelt::testing
