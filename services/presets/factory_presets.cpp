// The built-in presets: texts in the user preset format, read through the
// same parser.

#include <algorithm>
#include <sstream>

#include "services/presets/preset_store.h"

namespace morvelt {

namespace {

// "Live vocals": a 200-byte version-5 state chunk (accent colour 5, editor
// 406 x 356, input mode 0; none of the three is applied from a factory
// preset) followed by the first 22 parameter values, as exact doubles:
//   Input 0, Bleed Reduction 26, Feedback Reduction 40.6, Output 0,
//   High-Pass 100.32597472228731, Low-Pass 11999.999999999993,
//   High-Pass On 1, Low-Pass On 1, Soft Bypass 0, (unused) 0, Air 70.6,
//   Air Freq 90 (read as 9000 Hz), Ride Strength 3.9593231201171886,
//   Voice Floor -47.25106430053711, Saturation 13.617070515950477,
//   Saturation Focus 1999.9999999999998, Saturation Drive 30,
//   Vocal Target -22, Top Saturation 0, Top Saturation Focus
//   10000.00000000001, Top Saturation Drive 38, BEEF Knob 0.
// The two slopes are absent and take their defaults.
constexpr const char* kFactoryPresetTexts[] = {
    "Quelmar preset 1\n"
    "name=Live vocals\n"
    "state=MVNMVgUAAAAFAAAAlgEAAGQBAAAAAAAAAAAAAAAAAAAAAAAAAAA6QM3MzMzMTERAAAAAAAAAAAD94hTF3BRZQPz/////b8dA"
    "AAAAAAAA8D8AAAAAAADwPwAAAAAAAAAAAAAAAAAAAABmZmZmZqZRQAAAAAAAgFZAnJmZmbGsD0AAAADgIqBHwJKqqqrwOytA////"
    "//8/n0AAAAAAAAA+QAAAAAAAADbAAAAAAAAAAAAFAAAAAIjDQAAAAAAAAENAAAAAAAAAAAA=\n",
    nullptr,
};

}  // namespace

std::vector<PresetEntry> BuildFactoryPresets() {
    std::vector<PresetEntry> entries;
    for (const char* const* text = kFactoryPresetTexts; *text != nullptr; ++text) {
        std::istringstream in(*text);
        PresetEntry entry;
        std::string error;
        if (ParsePresetText(kPresetFormat, in, entry, error, "factory preset") && !entry.name.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    std::sort(entries.begin(), entries.end(), PresetNameLess);
    return entries;
}

const std::vector<PresetEntry>& FactoryPresets() {
    static const std::vector<PresetEntry> presets = BuildFactoryPresets();
    return presets;
}

std::vector<std::string> FactoryPresetNames() {
    std::vector<std::string> names;
    for (const PresetEntry& entry : FactoryPresets()) names.push_back(entry.name);
    return names;
}

}  // namespace morvelt
