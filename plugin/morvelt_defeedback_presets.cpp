// The current preset, applying a preset's state, and the user preset
// operations of the preset bar. All on the UI thread.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/utf8.h"
#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"
#include "plugin/state_chunk.h"
#include "services/file_helpers.h"
#include "services/presets/preset_store.h"
#include "services/settings_folder.h"

namespace morvelt {

namespace {

using L = EditorSizeLimits;

// How far the preset's window scale may lie from the current one before
// the window follows it.
constexpr float kPresetScaleTolerance = 0.01f;
// The modified rule's relative tolerance.
constexpr double kModifiedTolerance = 1e-6;

bool Int32At(const std::vector<std::uint8_t>& bytes, std::size_t pos, std::int32_t& value) {
    if (bytes.size() < pos + 4) return false;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[pos + static_cast<std::size_t>(i)];
    std::memcpy(&value, &v, 4);
    return true;
}

// A headed state chunk this release can read: the magic, a version of
// 1..5 and the accent colour word. Anything else is left alone whole: the
// state loader would take a wrong version as a failed load that still
// resets the accent colour, and the preset would then become current
// although no value was taken from it.
bool IsUsablePresetState(const std::vector<std::uint8_t>& state) {
    std::int32_t magic = 0;
    std::int32_t version = 0;
    std::int32_t colour = 0;
    return Int32At(state, 0, magic) && magic == StateChunk::kMagic && Int32At(state, 4, version) &&
           version >= StateChunk::kOldestVersion && version <= StateChunk::kVersion && Int32At(state, 8, colour);
}

}  // namespace

std::vector<double> MorveltDeFeedback::ParameterValues() const {
    std::vector<double> values(static_cast<std::size_t>(NParams()));
    for (int i = 0; i < NParams(); ++i) values[static_cast<std::size_t>(i)] = GetParam(i)->Value();
    return values;
}

void MorveltDeFeedback::TakeParameterSnapshot() {
    parameterSnapshot = ParameterValues();
    presetModified = false;
}

bool MorveltDeFeedback::UpdatePresetModified() {
    if (presetName.empty() || presetModified || parameterSnapshot.size() != static_cast<std::size_t>(NParams())) {
        return false;
    }
    const std::vector<double> values = ParameterValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (std::fabs(v - parameterSnapshot[i]) > std::max(std::fabs(v), 1.0) * kModifiedTolerance) {
            presetModified = true;
            RedrawEditorControls();
            return true;
        }
    }
    return false;
}

float MorveltDeFeedback::CurrentWindowScale() const {
    if (EditorOpen()) {
        const float width = static_cast<float>(TruncateToInt(static_cast<float>(L::kDesignWidth) * EditorDrawScale()));
        return width / static_cast<float>(L::kDesignWidth);
    }
    if (EditorWidth() > 0) {
        return static_cast<float>(EditorWidth()) /
               (UsableScale(screenScale.load(std::memory_order_relaxed)) * static_cast<float>(L::kDesignWidth));
    }
    return 1.0f;
}

bool MorveltDeFeedback::ApplyPreset(const PresetEntry& entry, bool isFactory) {
    if (!IsUsablePresetState(entry.state)) return false;
    const fw::ByteChunk chunk(entry.state.data(), static_cast<int>(entry.state.size()));

    // A user preset without a stored size must not resize the window to
    // whatever an earlier state left behind.
    if (!isFactory) storedEditorWidth = 0;
    const std::int32_t inputMode = leftChannelOnly.load(std::memory_order_relaxed);
    applyingFactoryPreset = isFactory;
    applyingPreset = true;
    const int position = LoadState(chunk, 0);
    applyingPreset = false;
    applyingFactoryPreset = false;
    leftChannelOnly.store(inputMode, std::memory_order_relaxed);
    if (position < 0) return false;

    // The host sees every parameter as one edit from the editor: all
    // gestures open, every value, all gestures closed.
    const int n = NParams();
    for (int i = 0; i < n; ++i) BeginEditFromUi(i);
    for (int i = 0; i < n; ++i) SetParameterFromUi(i, GetParam(i)->GetNormalized());
    for (int i = 0; i < n; ++i) EndEditFromUi(i);
    SendAllParametersToEditor();

    if (!isFactory && storedEditorWidth > 0) {
        const float scale = static_cast<float>(storedEditorWidth) / static_cast<float>(L::kDesignWidth);
        if (std::fabs(scale - CurrentWindowScale()) > kPresetScaleTolerance) SetWindowScale(scale);
    }

    presetName = entry.name;
    presetIsFactory = isFactory;
    TakeParameterSnapshot();
    RedrawEditorControls();
    return true;
}

bool MorveltDeFeedback::SaveUserPreset(const std::string& name) {
    // The name becomes a file name: it must be text.
    if (!fw::IsValidUtf8(name)) return false;
    const std::string previousName = presetName;
    const bool previousFactory = presetIsFactory;
    presetName = name;
    presetIsFactory = false;

    fw::ByteChunk chunk;
    bool ok = SaveState(chunk);
    if (ok) {
        const std::vector<std::uint8_t> state(chunk.Data(), chunk.Data() + chunk.Size());
        std::string error;
        ok = WritePresetFile(kPresetFormat, PresetsFolder(), name, state, error);
    }
    if (ok) {
        TakeParameterSnapshot();
    } else {
        presetName = previousName;
        presetIsFactory = previousFactory;
    }
    return ok;
}

bool MorveltDeFeedback::LoadUserPreset(const std::string& name) {
    const std::filesystem::path path = FindUserPresetFile(kPresetFormat, PresetsFolder(), name);
    if (path.empty()) return false;
    PresetEntry entry;
    std::string error;
    return ReadPresetFile(kPresetFormat, path, entry, error) && ApplyPreset(entry, false);
}

bool MorveltDeFeedback::DeleteUserPreset(const std::string& name) {
    const std::filesystem::path path = FindUserPresetFile(kPresetFormat, PresetsFolder(), name);
    if (path.empty()) return false;
    std::string error;
    if (!RemoveFileReporting(path, error)) return false;
    if (name == presetName && !presetIsFactory) {
        presetName.clear();
        parameterSnapshot.clear();
        presetModified = false;
    }
    return true;
}

bool MorveltDeFeedback::LoadFactoryPreset(const std::string& name) {
    for (const PresetEntry& entry : FactoryPresets()) {
        if (entry.name == name) return ApplyPreset(entry, true);
    }
    return false;
}

}  // namespace morvelt
