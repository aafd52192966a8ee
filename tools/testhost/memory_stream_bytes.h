#pragma once
// Byte strings in and out of the SDK's MemoryStream (the host's IBStream).

#include <cstdint>
#include <vector>

#include "public.sdk/source/common/memorystream.h"

namespace morvelt::testhost {

// A new stream (reference count 1, caller releases) holding a copy of the
// bytes, positioned at the start.
Steinberg::MemoryStream* StreamFromBytes(const std::vector<std::uint8_t>& bytes);

// Everything written to the stream, whatever its read position.
std::vector<std::uint8_t> BytesOf(const Steinberg::MemoryStream& stream);

}  // namespace morvelt::testhost
