#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvelt::fw {

// A growable byte buffer for serialised state. Values are appended at the end
// in little-endian order; reads take a position and succeed only when the
// whole value lies inside the buffer, returning the position after it, or -1.
// Positions are int (state never approaches 2 GiB); the bounds arithmetic is
// done in 64 bits so a position near INT_MAX cannot wrap.
//
// Not thread-safe; appending may allocate.
class ByteChunk {
public:
    ByteChunk() = default;
    ByteChunk(const void* data, int size) { PutBytes(data, size); }

    int Size() const noexcept { return static_cast<int>(bytes_.size()); }
    const std::uint8_t* Data() const noexcept { return bytes_.data(); }
    std::uint8_t* Data() noexcept { return bytes_.data(); }
    void Clear() noexcept { bytes_.clear(); }
    void Reserve(int size) { if (size > 0) bytes_.reserve(static_cast<std::size_t>(size)); }
    // Grows (zero-filled) or shrinks to `size` bytes (negative means 0).
    void Resize(int size) { bytes_.resize(size > 0 ? static_cast<std::size_t>(size) : 0u); }

    void PutBytes(const void* data, int size);
    void PutInt32LE(std::int32_t value);
    void PutDoubleLE(double value);

    // Reads at `pos`; returns pos + sizeof(value), or -1 (value untouched)
    // when the value does not lie wholly inside the buffer.
    int GetInt32(std::int32_t& value, int pos) const noexcept;
    int GetDouble(double& value, int pos) const noexcept;
    int GetBytes(void* out, int size, int pos) const noexcept;

    // True when `size` bytes starting at `pos` lie inside the buffer.
    bool Contains(std::int64_t pos, std::int64_t size) const noexcept {
        return pos >= 0 && size >= 0 && pos + size <= static_cast<std::int64_t>(bytes_.size());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace morvelt::fw
