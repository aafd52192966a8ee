// The state chunk: SaveState, LoadState and the readers behind it. The layout
// is described in plugin/state_chunk.h.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"
#include "plugin/state_chunk.h"

namespace morvelt {

namespace {

using L = EditorSizeLimits;

// Reads at a 64-bit position, so that no position arithmetic near the int
// range can wrap before the bounds check.
bool ReadInt32(const fw::ByteChunk& chunk, std::int64_t pos, std::int32_t& value) {
    return chunk.Contains(pos, 4) && chunk.GetInt32(value, static_cast<int>(pos)) >= 0;
}

// A position worked out in 64 bits, back as int (limited to its range; a
// position inside a chunk always fits).
int ToPosition(std::int64_t pos) {
    return static_cast<int>(std::clamp<std::int64_t>(pos, INT32_MIN, INT32_MAX));
}

}  // namespace

bool MorveltDeFeedback::SaveState(fw::ByteChunk& chunk) const {
    chunk.PutInt32LE(StateChunk::kMagic);
    chunk.PutInt32LE(StateChunk::kVersion);
    chunk.PutInt32LE(accentColourIndex.load(std::memory_order_relaxed));

    // The size in logical pixels: the design size at the open editor's draw
    // scale, else the framework's physical size without the screen scale.
    int width = 0;
    int height = 0;
    // A host may save on any thread: the scale is the editor's copy, read once.
    if (const float scale = OpenEditorDrawScale(); scale > 0.0f) {
        width = TruncateToInt(static_cast<float>(L::kDesignWidth) * scale);
        height = TruncateToInt(static_cast<float>(L::kDesignHeight) * scale);
    } else {
        StoredEditorSize(EditorWidth(), EditorHeight(), screenScale.load(std::memory_order_relaxed), width, height);
    }
    chunk.PutInt32LE(width);
    chunk.PutInt32LE(height);

    chunk.PutInt32LE(leftChannelOnly.load(std::memory_order_relaxed));
    return SerializeParams(chunk);
}

int MorveltDeFeedback::LoadState(const fw::ByteChunk& chunk, int pos) {
    const std::int64_t p = pos;
    std::int32_t magic = 0;
    if (p < 0 || !ReadInt32(chunk, p, magic) || magic != StateChunk::kMagic) return LoadLegacyState(chunk, pos);

    std::int32_t version = 0;
    std::int32_t colour = 0;
    if (!ReadInt32(chunk, p + 4, version) || version < StateChunk::kOldestVersion ||
        version > StateChunk::kVersion || !ReadInt32(chunk, p + 8, colour)) {
        // A chunk this reader cannot use: only the accent colour goes back
        // to its first row. The framework's bypass word is then taken from
        // the last four bytes.
        StoreAccentColourIndex(0);
        return ToPosition(std::max<std::int64_t>(p, chunk.Size() - 4));
    }
    if (!applyingFactoryPreset) StoreAccentColourIndex(colour);
    std::int64_t at = p + 12;

    std::int32_t width = 0;
    std::int32_t height = 0;
    if (version >= StateChunk::kFirstVersionWithEditorSize && ReadInt32(chunk, at, width) &&
        ReadInt32(chunk, at + 4, height)) {
        at += 8;
        if (!applyingFactoryPreset) {
            storedEditorWidth = width;
            if (width > 0 && height > 0 && !EditorOpen()) {
                if (std::fabs(static_cast<float>(width) / static_cast<float>(height) - L::kAspect) >
                    L::kStoredAspectTolerance) {
                    width = L::kDesignWidth;
                    height = L::kDesignHeight;
                }
                // In double and limited before the conversion: a stored size
                // near the int range must not overflow on its way in.
                int w = 0;
                int h = 0;
                EditorSizeForStored(width, height, screenScale.load(std::memory_order_relaxed), w, h);
                SetEditorSize(w, h);
            }
        }
    }

    std::int32_t mode = 0;
    if (version >= StateChunk::kFirstVersionWithInputMode && ReadInt32(chunk, at, mode)) at += 4;
    // A preset never changes the input mode: the audio thread must not see
    // the preset's mode even for one block.
    if (!applyingPreset) {
        leftChannelOnly.store(mode == static_cast<std::int32_t>(InputMode::LeftChannelOnly) ? 1 : 0,
                              std::memory_order_relaxed);
    }

    return LoadParameterBlock(chunk, ToPosition(at), chunk.Size());
}

int MorveltDeFeedback::LoadLegacyState(const fw::ByteChunk& chunk, int pos) {
    const std::int64_t s = pos;
    const std::int64_t size = chunk.Size();
    // The last colour record on the 4-byte grid from s wins. Grid points in
    // front of the chunk cannot hold one, so the scan starts at the first
    // one inside.
    std::int64_t j = s >= 0 ? s : s + ((-s + 3) / 4) * 4;
    std::int64_t match = -1;
    for (; j + StateChunk::kLegacyColourRecordBytes <= size; j += 4) {
        std::int32_t tag = 0;
        std::int32_t recordVersion = 0;
        if (ReadInt32(chunk, j, tag) && tag == StateChunk::kLegacyColourTag && ReadInt32(chunk, j + 4, recordVersion) &&
            recordVersion == StateChunk::kLegacyColourRecordVersion) {
            match = j;
        }
    }
    std::int32_t colour = 0;
    if (match >= 0) ReadInt32(chunk, match + 8, colour);
    StoreAccentColourIndex(colour);
    leftChannelOnly.store(static_cast<std::int32_t>(InputMode::Auto), std::memory_order_relaxed);

    if (match >= 0) {
        LoadParameterBlock(chunk, pos, ToPosition(match));
        return ToPosition(match + StateChunk::kLegacyColourRecordBytes);
    }
    // The last four bytes are left for the framework's bypass word.
    return LoadParameterBlock(chunk, pos, ToPosition(std::max<std::int64_t>(s, size - 4)));
}

int MorveltDeFeedback::LoadParameterBlock(const fw::ByteChunk& chunk, int from, int to) {
    const std::int64_t a = from;
    const std::int64_t span = std::max<std::int64_t>(0, static_cast<std::int64_t>(to) - a);
    const int n = static_cast<int>(std::min<std::int64_t>(span / 8, NParams()));
    constexpr int kMaxValues = static_cast<int>(ParameterIndex::Count);
    if (n > 0 && chunk.Contains(a, 8 * static_cast<std::int64_t>(n))) {
        double values[kMaxValues] = {};
        for (int i = 0; i < n && i < kMaxValues; ++i) chunk.GetDouble(values[i], ToPosition(a + 8 * i));
        if (applyingFactoryPreset) values[ToIndex(ParameterIndex::Input)] = ParamValue(ParameterIndex::Input);
        // Releases that stored "Air Freq" as a control position (below
        // 1000) are brought to today's default frequency.
        const int airFreq = ToIndex(ParameterIndex::AirFreq);
        if (n > airFreq && values[airFreq] < 1000.0) values[airFreq] = 9000.0;
        // Non-finite values are refused one by one here and keep the
        // parameter's value; the rest are rounded and limited.
        ApplyParamValues(values, std::min(n, kMaxValues));
    }
    // States from before the slope parameters existed get today's defaults.
    for (ParameterIndex slope : {ParameterIndex::HighPassSlope, ParameterIndex::LowPassSlope}) {
        if (ToIndex(slope) >= n) GetParam(ToIndex(slope))->SetToDefault();
    }
    return ToPosition(a + 8 * static_cast<std::int64_t>(n));
}

}  // namespace morvelt
