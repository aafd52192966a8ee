/*
 * Writes the byte layouts that the state tests load, and moves whole parameter sets in and out of
 * a plug-in. The builder methods append to one chunk, so the order of calls is the order of bytes.
 * Values and SetValues both go by parameter index, so a list from one fits the other.
 */
#include "support/state_chunk_builder.h"

#include <cmath>

#include "plugin/state_chunk.h"

namespace morvelt::testing {

ChunkBuilder& ChunkBuilder::Header(std::int32_t version, std::int32_t colour, std::int32_t width,
                                   std::int32_t height, std::int32_t mode) {
    // Three words (12 bytes) for version 1, five (20 bytes) for versions 2 to 4, six (24 bytes)
    // from version 5.
    Int(StateChunkMagic).Int(version).Int(colour);
    if (version >= 2) Int(width).Int(height);
    if (version >= 5) Int(mode);
    return *this;
}

ChunkBuilder& ChunkBuilder::LegacyColour(std::int32_t colour, std::int32_t recordVersion) {
    return Int(StateChunk::kLegacyColourTag).Int(recordVersion).Int(colour);
}

std::vector<double> DistinctValues() {
    return {-3.5, 40, 25, 2.5, 80, 12000, 0, 0, 1, 1, 30, 11000, 6, -45, 20, 3000, 20, -18, 10, 8000, 25, 1, 4, 2};
}

std::vector<double> Values(const MorveltDeFeedback& plugin) {
    std::vector<double> v;
    for (int i = 0; i < plugin.NParams(); ++i) v.push_back(plugin.GetParam(i)->Value());
    return v;
}

void SetValues(MorveltDeFeedback& plugin, const std::vector<double>& values) {
    // Stops at the shorter of the two; parameters beyond the end of the list keep their values.
    for (int i = 0; i < plugin.NParams() && i < static_cast<int>(values.size()); ++i) {
        plugin.GetParam(i)->Set(values[static_cast<std::size_t>(i)]);
    }
}

bool AllValuesInRange(const MorveltDeFeedback& plugin) {
    for (int i = 0; i < plugin.NParams(); ++i) {
        const fw::Param& p = *plugin.GetParam(i);
        const double v = p.Value();
        // NaN makes both range comparisons false, so it needs the explicit finite check.
        if (!std::isfinite(v) || v < p.Min() || v > p.Max()) return false;
    }
    return true;
}

std::vector<std::uint8_t> Bytes(const fw::ByteChunk& chunk) {
    return std::vector<std::uint8_t>(chunk.Data(), chunk.Data() + chunk.Size());
}

}  // namespace morvelt::testing
