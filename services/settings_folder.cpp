#include "services/settings_folder.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "framework/user_folder.h"
#include "services/file_helpers.h"

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// preferences.ini holds two short lines; anything far larger is not ours and
// is not read at all.
constexpr std::size_t kPreferencesReadLimit = 1u << 20;

fs::path InSettingsFolder(const char* name) {
    const fs::path folder = SettingsFolder();
    return folder.empty() ? fs::path() : folder / name;
}

// The value as the C library's plain decimal conversion reads it: leading
// white space, an optional sign, then digits; no digits give 0. strtoll
// saturates instead of overflowing, so a huge number still counts as not 0.
long long DecimalValue(const std::string& value) {
    errno = 0;
    return std::strtoll(value.c_str(), nullptr, 10);
}

}  // namespace

fs::path SettingsFolder(const std::string& base) {
    if (base.empty()) return {};
    return fs::path(base) / "Quelmar";
}

fs::path SettingsFolder() { return SettingsFolder(fw::UserAppSupportPath()); }

fs::path PreferencesPath() { return InSettingsFolder("preferences.ini"); }

fs::path PresetsFolder() { return InSettingsFolder("presets"); }

fs::path LogsFolder() { return InSettingsFolder("logs"); }

fs::path MakerFolder(const std::string& base) {
    if (base.empty()) return {};
    return fs::path(base) / "Morvelt" / "PluginData";
}

void ReadPreferences(bool& logging, const fs::path& file) noexcept {
    try {
        const std::optional<std::string> text = ReadSmallFile(file, kPreferencesReadLimit);
        if (!text) return;
        std::string_view rest = *text;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::size_t equals = line.find('=');
            if (line.empty() || equals == std::string_view::npos) continue;
            if (line.substr(0, equals) != "logging") continue;
            logging = DecimalValue(std::string(line.substr(equals + 1))) != 0;
        }
    } catch (...) {
        // Best effort: values taken before the failure stay.
    }
}

void WritePreferences(const bool& logging, const fs::path& file) noexcept {
    try {
        if (file.empty() || !file.has_filename()) return;
        const fs::path folder = file.parent_path();
        if (!folder.empty() && !CreateFolders(folder)) return;
        std::string text = kPreferencesComment;
        text += "\nlogging=";
        text += logging ? '1' : '0';
        text += '\n';
        WriteFileInPlace(file, text);
    } catch (...) {
    }
}

}  // namespace morvelt
