/*
 * Copies bytes into and out of the memory streams through which plug-in state travels, so no
 * caller shares storage with a stream.
 */
#include "memory_stream_bytes.h"

namespace morvelt::testhost {

using namespace Steinberg;

MemoryStream* StreamFromBytes(const std::vector<std::uint8_t>& bytes) {
    auto* stream = new MemoryStream();
    if (!bytes.empty()) {
        int32 written = 0;
        stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    }
    // Writing leaves the position at the end, where a reader would get no bytes.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

std::vector<std::uint8_t> BytesOf(const MemoryStream& stream) {
    const char* data = stream.getData();
    const auto size = static_cast<std::size_t>(stream.getSize());
    if (!data || size == 0) return {};
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace morvelt::testhost
