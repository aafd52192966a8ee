/*
 * Packs integers, doubles and raw bytes into a vector and reads them back. Numbers go through
 * shifts, so the stored layout is the same on big-endian and little-endian machines. Each read
 * returns the next position, and a -1 passed on as a position fails again, so a chain of reads can
 * be checked once at the end.
 */
#include "framework/byte_chunk.h"

#include <bit>
#include <cstring>

namespace morvelt::fw {

namespace {

void StoreLE(std::uint8_t* out, std::uint64_t v, int bytes) noexcept {
    // Lowest byte first: 258 in four bytes becomes 2, 1, 0, 0.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t LoadLE(const std::uint8_t* in, int bytes) noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return v;
}

}  // namespace

void ByteChunk::PutBytes(const void* data, int size) {
    if (size <= 0 || data == nullptr) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The source must not lie inside this chunk: vector::insert does not accept a range from
    // itself.
    bytes_.insert(bytes_.end(), p, p + size);
}

void ByteChunk::PutInt32LE(std::int32_t value) {
    std::uint8_t b[4];
    StoreLE(b, static_cast<std::uint32_t>(value), 4);
    PutBytes(b, 4);
}

void ByteChunk::PutDoubleLE(double value) {
    std::uint8_t b[8];
    StoreLE(b, std::bit_cast<std::uint64_t>(value), 8);
    PutBytes(b, 8);
}

int ByteChunk::GetInt32(std::int32_t& value, int pos) const noexcept {
    if (!Contains(pos, 4)) return -1;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLE(bytes_.data() + pos, 4)));
    return pos + 4;
}

int ByteChunk::GetDouble(double& value, int pos) const noexcept {
    if (!Contains(pos, 8)) return -1;
    value = std::bit_cast<double>(LoadLE(bytes_.data() + pos, 8));
    return pos + 8;
}

int ByteChunk::GetBytes(void* out, int size, int pos) const noexcept {
    // A size of 0 succeeds even at the very end of the buffer.
    if (size < 0 || !Contains(pos, size)) return -1;
    if (size > 0) std::memcpy(out, bytes_.data() + pos, static_cast<std::size_t>(size));
    return pos + size;
}

}  // namespace morvelt::fw
