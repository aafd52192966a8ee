#pragma once

#include <filesystem>
#include <string>

namespace morvelt {

// The per-user settings folder, shared by every instance in every host: the
// framework's per-user application-data folder (fw::UserAppSupportPath), then
// "Quelmar". The empty path when that base is unknown; every path below is
// then empty too. Nothing here creates a folder. These read the environment:
// call them from the UI thread or at construction, never from the audio thread.
std::filesystem::path SettingsFolder();
// The same, built on the given base folder (UTF-8); empty base, empty path.
std::filesystem::path SettingsFolder(const std::string& base);

// SettingsFolder() / "preferences.ini".
std::filesystem::path PreferencesPath();
// SettingsFolder() / "presets".
std::filesystem::path PresetsFolder();
// SettingsFolder() / "logs".
std::filesystem::path LogsFolder();

// The maker's per-user folder for data shared by its plug-ins (the update
// cache and the updates-off marker): base / "Morvelt" / "PluginData". The
// empty path for an empty base.
std::filesystem::path MakerFolder(const std::string& base);

// The first line of preferences.ini.
inline constexpr const char* kPreferencesComment =
    "# Quelmar preferences. Belongs to this machine, not to any project.";

// Reads preferences.ini: sets logging from its last "logging=" line (the
// value read as a decimal integer; not 0 means on). A missing, unreadable or
// non-regular file, or one without such a line, leaves logging as it was.
// Never throws and never waits on a FIFO.
void ReadPreferences(bool& logging, const std::filesystem::path& file) noexcept;

// Rewrites preferences.ini with the comment line and "logging=1" or
// "logging=0" (LF line ends), creating its folder (mode 0700) first. Best
// effort: any failure ends it quietly. Never throws and never waits on a FIFO.
void WritePreferences(const bool& logging, const std::filesystem::path& file) noexcept;

}  // namespace morvelt
