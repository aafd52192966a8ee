// Reading one preset file: bounded, regular files only.

#include <sstream>

#include "services/file_helpers.h"
#include "services/presets/preset_format.h"

namespace morvelt {

bool ReadPresetFile(const PresetFormat& format, const std::filesystem::path& path, PresetEntry& entry,
                    std::string& error) {
    const std::string source = FileNameUtf8(path);
    try {
        // Never more than the cap, and never a FIFO or device (whose open
        // or read could wait for ever): those read as not a preset.
        std::optional<std::string> text = ReadSmallFile(path, kMaxPresetFileBytes);
        std::istringstream in(text ? std::move(*text) : std::string());
        if (!text) in.setstate(std::ios::failbit);
        if (!ParsePresetText(format, in, entry, error, source)) return false;
        if (entry.name.empty()) {
            const auto stem = path.stem().u8string();
            entry.name.assign(stem.begin(), stem.end());
        }
        entry.path = path;
        return true;
    } catch (...) {
        error = std::string("not an ") + format.productName + " preset: " + source;
        return false;
    }
}

}  // namespace morvelt
