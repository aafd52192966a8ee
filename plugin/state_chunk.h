#pragma once

#include <cstdint>

namespace morvelt {

// The plug-in's state chunk, as the host keeps it in its project and preset
// files carry it. Little-endian; offsets from the start of the chunk:
//
//    0  int32  magic StateChunkMagic ("VLS1"; the bytes read "1SLV")
//    4  int32  version, 1..5 (5 is written)
//    8  int32  accent colour index, 0..5
//   12  int32  editor width  \  logical pixels (design size x window scale,
//   16  int32  editor height /  without the screen's DPI scale); version >= 2
//   20  int32  input mode (0 auto, 1 left channel only); version >= 5
//   24  24 x float64  parameter block: the plain value of every parameter in
//                     ParameterIndex order (version 1: from 12, 2..4: from 20)
//
// 216 bytes for version 5. A parameter block may hold fewer values (the
// factory preset's holds 22); values beyond the 24th are never read.
//
// States of releases before the header existed ("legacy") are a bare
// parameter block, optionally followed by an accent colour record: int32
// StateChunkLegacyColourTag ("VLAC"), int32 1, int32 colour index.
//
// The host's copy carries one more int32 behind the chunk: the framework's
// bypass word.
struct StateChunk {
    static constexpr std::int32_t kMagic = 0x564C5331;
    static constexpr std::int32_t kVersion = 5;
    static constexpr std::int32_t kOldestVersion = 1;
    static constexpr std::int32_t kLegacyColourTag = 0x564C4143;
    static constexpr std::int32_t kLegacyColourRecordVersion = 1;
    static constexpr int kLegacyColourRecordBytes = 12;
    // The first version that stores the editor size, and the input mode.
    static constexpr std::int32_t kFirstVersionWithEditorSize = 2;
    static constexpr std::int32_t kFirstVersionWithInputMode = 5;
    static constexpr int kBytes = 216;
};

inline constexpr std::int32_t StateChunkMagic = StateChunk::kMagic;
inline constexpr std::int32_t StateChunkVersion = StateChunk::kVersion;

}  // namespace morvelt
