#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// Small, stateless file-system helpers for the preset store, the update check
// and the preferences. None of them throws; each fails by value. Paths are the
// file system's own (on Linux the bytes, UTF-8); contents are byte strings.
// Call them from the UI thread or a worker, never from the audio thread.

// The default bound of ReadSmallFile, in bytes.
inline constexpr std::size_t kSmallFileLimit = 65536;

// The whole content of a regular file (after following symbolic links) of at
// most maxBytes bytes; nothing for a missing or unreadable file, for anything
// that is not a regular file (folder, FIFO, device, socket) and for a file
// that holds more than maxBytes bytes. Never reads more than maxBytes + 1
// bytes and never waits for a writer. An empty file gives an empty string.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path,
                                         std::size_t maxBytes = kSmallFileLimit) noexcept;

// Writes text to a fresh temporary next to target (target's file name, then
// ".tmp-" and a random 32-bit number, created exclusively), flushes it to disk
// and renames it over target. True when target now holds text; on failure the
// target is left as it was and the temporary is removed. Creates the missing
// folders above target first (mode 0700).
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view text) noexcept;

// As WriteFileAtomically, but by way of target's file name + ".partial". On
// failure returns false and sets message to "could not write " + target; on
// success message is left as it was.
bool WriteFileViaPartial(const std::filesystem::path& target, std::string_view text,
                         std::string& message) noexcept;

// Removes a file (or an empty folder). True when it was removed; otherwise
// (missing, or the removal failed) false with message set to
// "could not delete " + the path's file name.
bool RemoveFileReporting(const std::filesystem::path& path, std::string& message) noexcept;

// The regular files directly in folder whose extension (the file name from
// its last ".", for example ".qlmpreset") equals extension exactly, case
// included; in the order the file system delivers them. Empty for a missing
// or unreadable folder; an error part-way through yields the files found so
// far.
std::vector<std::filesystem::path> ListFilesWithExtension(const std::filesystem::path& folder,
                                                          std::string_view extension) noexcept;

// Writes text straight into path, truncating it: no temporary file, so a
// failure can leave the file missing or partly written. Creates the file
// (mode 0644 under the umask) when it is missing; refuses anything that is
// not a regular file without waiting on it. Does not create folders. True
// when every byte was written and the file closed cleanly.
bool WriteFileInPlace(const std::filesystem::path& path, std::string_view text) noexcept;

// Creates folder and every missing folder above it, each new one with mode
// 0700 (private to the user, as the XDG base-directory rules ask). True when
// folder exists as a folder afterwards (a symbolic link to a folder counts).
// False for the empty path.
bool CreateFolders(const std::filesystem::path& folder) noexcept;

}  // namespace morvelt
