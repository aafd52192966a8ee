#pragma once

// Builds state chunks for the state tests: headed chunks of any version,
// legacy chunks, and the values of a whole parameter block.

#include <cstdint>
#include <vector>

#include "framework/byte_chunk.h"
#include "plugin/morvelt_defeedback.h"

namespace morvelt::testing {

// One chunk, appended to in order.
struct ChunkBuilder {
    fw::ByteChunk chunk;

    ChunkBuilder& Int(std::int32_t v) {
        chunk.PutInt32LE(v);
        return *this;
    }
    ChunkBuilder& Double(double v) {
        chunk.PutDoubleLE(v);
        return *this;
    }
    ChunkBuilder& Doubles(const std::vector<double>& values) {
        for (double v : values) chunk.PutDoubleLE(v);
        return *this;
    }
    // Magic, version and the fields that version has: colour; then width
    // and height from version 2; the input mode from version 5.
    ChunkBuilder& Header(std::int32_t version, std::int32_t colour, std::int32_t width = 542,
                         std::int32_t height = 476, std::int32_t mode = 0);
    // The legacy accent colour record.
    ChunkBuilder& LegacyColour(std::int32_t colour, std::int32_t recordVersion = 1);
};

// A value for every parameter, none of them its default, each one the
// parameter keeps exactly.
std::vector<double> DistinctValues();
// The current plain value of every parameter.
std::vector<double> Values(const MorveltDeFeedback& plugin);
void SetValues(MorveltDeFeedback& plugin, const std::vector<double>& values);

// Every parameter finite and inside its range.
bool AllValuesInRange(const MorveltDeFeedback& plugin);

std::vector<std::uint8_t> Bytes(const fw::ByteChunk& chunk);

}  // namespace morvelt::testing
