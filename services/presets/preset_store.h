#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "services/presets/preset_format.h"

namespace morvelt {

// User presets are files in the presets folder (PresetsFolder(), i.e. the
// settings folder's "presets"), one preset per file: stem + ".qlmpreset", or
// stem + "-" + k + ".qlmpreset" (k = 1..999), the stem derived from the
// preset's name. The name inside the file is what counts; the file name only
// has to be safe and distinct. An empty folder path (the settings folder is
// unknown) holds no presets and takes none: listing finds nothing, and
// nothing is read, written or removed anywhere else. Everything here runs on
// the UI thread; several instances may share the folder (each file is
// written whole).

// The file-name stem for a preset name (UTF-8): every byte below 0x20 and
// each of " * / : < > ? \ | becomes "-"; cut to at most 80 bytes without
// splitting a UTF-8 sequence; spaces and dots trimmed from both ends; empty
// gives "Preset"; a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// in any case, before the first ".") gets a "-" appended, so that the files
// can be shared with Windows users. Never "." or "..", never holds "/".
std::string PresetFileStem(std::string_view name);

// The file that belongs to `name` in `folder`: the first candidate (stem,
// then stem-1 .. stem-999) that either does not exist (a dangling symbolic
// link exists) or holds a readable preset of exactly this name. An existing
// file that is not such a preset is never chosen, so it is never
// overwritten. The empty path when no candidate qualifies (all 1000 are
// taken by other presets or other files), when `folder` is empty, or when
// the name cannot become a path here.
std::filesystem::path ChoosePresetFile(const PresetFormat& format, const std::filesystem::path& folder,
                                       std::string_view name);

// The existing file that holds the preset `name`, for loading and deleting:
// the candidate of ChoosePresetFile when it holds that preset; otherwise the
// first listed preset (ListUserPresets) of that name, so that a preset whose
// file name does not follow from its name (renamed by hand, or saved while
// the first candidate was taken) is found too. The empty path when none.
std::filesystem::path FindUserPresetFile(const PresetFormat& format, const std::filesystem::path& folder,
                                         std::string_view name);

// Writes the preset text for (name, state) into ChoosePresetFile's file, by
// way of a ".partial" file renamed over it. False with `error` set when no
// file is free for the name or the write failed (the target is then as it
// was).
bool WritePresetFile(const PresetFormat& format, const std::filesystem::path& folder, std::string_view name,
                     const std::vector<std::uint8_t>& state, std::string& error);

// Every readable user preset of the folder (regular files with exactly the
// extension), sorted with PresetNameLess; unreadable ones are left out.
// Never throws.
std::vector<PresetEntry> ListUserPresets(const PresetFormat& format, const std::filesystem::path& folder);

// The order of preset lists: the names' bytes compared as unsigned values,
// a prefix before the longer name; case-sensitive ("Zed" before "air").
bool PresetNameLess(const PresetEntry& a, const PresetEntry& b);

// The built-in presets ("Live vocals"), parsed once on first use (thread-safe)
// and kept until the process ends.
const std::vector<PresetEntry>& FactoryPresets();
// Parses the built-in texts; what does not parse or has no name is left out.
std::vector<PresetEntry> BuildFactoryPresets();
// The names of FactoryPresets(), in list order.
std::vector<std::string> FactoryPresetNames();

}  // namespace morvelt
