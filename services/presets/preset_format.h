#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// The preset text: three LF-terminated lines,
//
//   Quelmar preset 1
//   name=<the name, CR and LF written as spaces>
//   state=<base64 of the state chunk, standard alphabet, "=" padding>
//
// User presets are files of this text with the extension ".qlmpreset"; the
// factory presets are texts of the same form held in the program. The state
// is the plug-in's state chunk without the host's bypass word; nothing here
// looks inside it.
//
// The reader is lenient: CR LF line ends, lines in any order after the
// header, repeated lines (the last one wins), unknown keys, lines without
// "=", empty lines and a missing final LF are all accepted. The name is
// taken as it is (bytes, never validated): it may hold any byte but LF.
struct PresetFormat {
    const char* extension;    // of user preset files, dot included
    const char* headerLine;   // the exact first line of every preset text
    const char* productName;  // in the message for a text that is not a preset
};

inline constexpr PresetFormat kPresetFormat{".qlmpreset", "Quelmar preset 1", "Quelmar"};

// A real preset file is a few hundred bytes. Larger files, which no release
// writes, are refused unread: the listing reads every file of the folder
// each time the preset bar opens it.
inline constexpr std::size_t kMaxPresetFileBytes = 65536;

// One preset in memory.
struct PresetEntry {
    std::string name;                // as stored in the text (bytes, UTF-8 by intent)
    std::vector<std::uint8_t> state;  // the decoded state bytes
    std::filesystem::path path;      // the file it was read from; empty for a factory preset
};

// Parses a preset text from `in`. On success fills `entry` (its path empty)
// and leaves `error` untouched. On failure sets `error`:
//   "not an Quelmar preset: " + source        nothing readable, or the first
//                                             line is not the header line
//                                             (entry left as it was)
//   "the preset has no readable state: " + source
//                                             no state line, an empty state
//                                             or one that does not decode (the
//                                             entry then holds what the lines
//                                             gave; discard it)
// `source` labels the text in the messages: a file's name, or
// "factory preset".
bool ParsePresetText(const PresetFormat& format, std::istream& in, PresetEntry& entry, std::string& error,
                     const std::string& source);

// Reads one preset file. Only a regular file of at most kMaxPresetFileBytes
// is read (a folder, FIFO or device is never opened for reading, so nothing
// waits); anything else reads as "not an Quelmar preset: " + its file name,
// like a file whose first line is wrong. On success the entry's path is
// `path`, and an empty name becomes the file's stem. Never throws.
bool ReadPresetFile(const PresetFormat& format, const std::filesystem::path& path, PresetEntry& entry,
                    std::string& error);

// The preset text for a name and a state, exactly as it is written.
std::string ComposePresetText(const PresetFormat& format, std::string_view name,
                              const std::vector<std::uint8_t>& state);

// Base64 of RFC 4648 section 4: standard alphabet, "=" padding, no line
// breaks; 4 x ceil(n / 3) characters.
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes);

// Strict decoding: the length must be a multiple of 4; only the alphabet is
// accepted (no white space, no URL-safe "-" and "_"), with "=" only as the
// padding of the last group. The unused low bits before the padding are not
// checked. On failure `bytes` holds the groups before the failing one.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

// A path's last component as UTF-8 (on POSIX the bytes themselves).
std::string FileNameUtf8(const std::filesystem::path& path);

}  // namespace morvelt
