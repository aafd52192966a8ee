/*
 * Maps preset names to files in the user's folder, and saves, finds and lists the presets there.
 * Saving and finding both go through FindCandidate, which derives a stem from the name and tries
 * numbered file names until one is free or holds that very preset. The name stored inside a file
 * decides, so different names may share a stem. Nothing is cached: each call looks at the folder
 * again.
 */
#include "services/presets/preset_store.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include "services/file_helpers.h"

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// Counted in bytes, not characters, and without the number suffix and the extension.
constexpr std::size_t kMaxStemBytes = 80;
// Includes the plain stem as number 0, so the highest suffix is "-999".
constexpr int kCandidates = 1000;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuationByte(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// Takes an unsigned byte so that bytes from 0x80 up, the parts of non-ASCII characters, are kept
// rather than taken for control characters.
bool IsReplacedInStem(unsigned char c) noexcept {
    if (c < 0x20) return true;
    switch (c) {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            return true;
        default:
            return false;
    }
}

bool IsReservedDeviceName(std::string_view stem) {
    // Only the part before the first dot counts, in upper case: "aux.v2" is judged as "AUX".
    std::string head(stem.substr(0, stem.find('.')));
    for (char& c : head) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
    // Exactly four characters: "COM1" is reserved, "COM0" and "COM10" are not.
    return head.size() == 4 && (head.compare(0, 3, "COM") == 0 || head.compare(0, 3, "LPT") == 0) &&
           head[3] >= '1' && head[3] <= '9';
}

fs::path PathFromUtf8(const std::string& text) {
    // The char8_t string makes the path read the bytes as UTF-8; a plain char string would be read
    // in the system's code page on Windows.
    return fs::path(std::u8string(text.begin(), text.end()));
}

// A file, folder or link of that name exists. A status that cannot be
// determined counts as free, like a missing file. The link itself counts:
// a dangling symbolic link is taken, not free.
bool Exists(const fs::path& candidate) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(candidate, ec);
    return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

// Reads the whole file and compares names byte for byte. A file that cannot be read as a preset
// gives false, so FindCandidate steps over it.
bool HoldsPresetNamed(const PresetFormat& format, const fs::path& candidate, std::string_view name) {
    PresetEntry entry;
    std::string error;
    return ReadPresetFile(format, candidate, entry, error) && entry.name == name;
}

struct Candidate {
    fs::path path;         // empty: none qualifies
    bool holdsName = false;  // it exists and holds the preset of that name
};

// "a:b" and "a?b" both have the stem "a-b". The first one saved takes "a-b.qlmpreset"; the second
// finds that file holding another name and takes "a-b-1.qlmpreset".
Candidate FindCandidate(const PresetFormat& format, const fs::path& folder, std::string_view name) {
    if (folder.empty()) return {};
    try {
        const std::string stem = PresetFileStem(name);
        for (int k = 0; k < kCandidates; ++k) {
            const std::string file = k == 0 ? stem + format.extension
                                            : stem + "-" + std::to_string(k) + format.extension;
            fs::path candidate = folder / PathFromUtf8(file);
            // The first free name ends the search, so files with higher numbers are not looked at.
            if (!Exists(candidate)) return {std::move(candidate), false};
            if (HoldsPresetNamed(format, candidate, name)) return {std::move(candidate), true};
        }
    } catch (...) {
        // A name the platform cannot turn into a path takes no file.
    }
    return {};
}

}  // namespace

// The order of steps matters: cutting comes before trimming, as a cut can leave a space or dot at
// the end, and the device name check needs the final text.
std::string PresetFileStem(std::string_view name) {
    std::string stem(name);
    for (char& c : stem) {
        if (IsReplacedInStem(static_cast<unsigned char>(c))) c = '-';
    }
    // If a three-byte character starts at byte 79, byte 80 is a continuation byte; i steps back to
    // 79 and the whole character is dropped.
    if (stem.size() > kMaxStemBytes) {
        // Back from the first byte that would be dropped to the start of its
        // character, so that no UTF-8 sequence is cut in two.
        std::size_t i = kMaxStemBytes;
        while (i > 0 && IsContinuationByte(static_cast<unsigned char>(stem[i]))) --i;
        stem.resize(i);
    }
    const std::size_t first = stem.find_first_not_of(" .");
    // Covers the empty name and names such as "..", which have nothing left after trimming.
    if (first == std::string::npos) return "Preset";
    stem = stem.substr(first, stem.find_last_not_of(" .") - first + 1);
    if (IsReservedDeviceName(stem)) stem += '-';
    return stem;
}

fs::path ChoosePresetFile(const PresetFormat& format, const fs::path& folder, std::string_view name) {
    return FindCandidate(format, folder, name).path;
}

fs::path FindUserPresetFile(const PresetFormat& format, const fs::path& folder, std::string_view name) {
    Candidate c = FindCandidate(format, folder, name);
    if (c.holdsName) return std::move(c.path);
    // The slower way, reading every preset in the folder. It is needed when FindCandidate stopped
    // at a free name although the preset sits in another file. Of several with the same name, the
    // first in list order is returned.
    for (PresetEntry& entry : ListUserPresets(format, folder)) {
        if (entry.name == name) return std::move(entry.path);
    }
    return {};
}

bool WritePresetFile(const PresetFormat& format, const fs::path& folder, std::string_view name,
                     const std::vector<std::uint8_t>& state, std::string& error) {
    const std::string text = ComposePresetText(format, name, state);
    // A file that already holds this name is chosen again, so saving under an existing name
    // replaces that preset.
    const fs::path path = ChoosePresetFile(format, folder, name);
    if (path.empty()) {
        error = "no free file for the preset " + std::string(name);
        return false;
    }
    return WriteFileViaPartial(path, text, error);
}

std::vector<PresetEntry> ListUserPresets(const PresetFormat& format, const fs::path& folder) {
    std::vector<PresetEntry> entries;
    if (folder.empty()) return entries;
    try {
        for (const fs::path& path : ListFilesWithExtension(folder, format.extension)) {
            PresetEntry entry;
            std::string error;
            // The message is dropped on purpose: one unreadable file must not keep the others out
            // of the list.
            if (ReadPresetFile(format, path, entry, error)) entries.push_back(std::move(entry));
        }
        std::sort(entries.begin(), entries.end(), PresetNameLess);
    } catch (...) {
        // What was read before the failure is listed, unsorted at worst.
    }
    return entries;
}

bool PresetNameLess(const PresetEntry& a, const PresetEntry& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) {
                                            // With a signed char, names starting with a non-ASCII
                                            // character would sort before "A".
                                            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                        });
}

}  // namespace morvelt
