#pragma once

// Reader of the band-gain weight blob (format: see dsp/band_gain_weights.h).
//
// The blob is outside input (an embedded resource or a file found by name), so
// the reader trusts nothing in it: the dimensions are fixed by the template
// parameters rather than taken from the header, every array read is checked
// for its full length, and NaN or infinity anywhere is rejected. Failures are
// returned as a Status; nothing is thrown for bad or short data, and the
// caller allocates the (1.3 MB) coefficient set.

#include "dsp/band_gain_weights.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>

namespace morvelt::dsp::bandgainio {

static_assert(std::endian::native == std::endian::little,
              "the blob is little-endian and is read straight into float arrays");

enum class Status : int {
    Ok = 0,
    StreamUnreadable = 1,
    NotABlob = 2,
    UnsupportedVersion = 3,
    DimensionMismatch = 4,
    Truncated = 5,
    NonFiniteCoefficient = 6,
    BadGainFloor = 7,
};

// Fixed English text of a status; any value outside 0..7 gives "unknown".
std::string statusText(Status s);

inline constexpr std::uint32_t kBlobMagic = 0x4742564D;  // bytes M, V, B, G
inline constexpr std::int32_t kBlobVersion = 1;
inline constexpr std::int32_t kBlobRecurrentLayers = 2;
inline constexpr std::size_t kBlobHeaderSize = 32;

struct BandGainBlobHeader {
    std::uint32_t magic;
    std::int32_t version;
    std::int32_t frameSize;
    std::int32_t hopSize;
    std::int32_t bins;
    std::int32_t hiddenSize;
    std::int32_t recurrentLayers;
    float gainFloorDb;
};
static_assert(sizeof(BandGainBlobHeader) == kBlobHeaderSize);

// Field by field from the 32 header bytes (no cast of the byte pointer).
inline BandGainBlobHeader DecodeBlobHeader(const unsigned char* bytes) {
    BandGainBlobHeader h;
    std::memcpy(&h.magic, bytes + 0, 4);
    std::memcpy(&h.version, bytes + 4, 4);
    std::memcpy(&h.frameSize, bytes + 8, 4);
    std::memcpy(&h.hopSize, bytes + 12, 4);
    std::memcpy(&h.bins, bytes + 16, 4);
    std::memcpy(&h.hiddenSize, bytes + 20, 4);
    std::memcpy(&h.recurrentLayers, bytes + 24, 4);
    std::memcpy(&h.gainFloorDb, bytes + 28, 4);
    return h;
}

// A read-only stream buffer over a block of memory: its get area is the whole
// block, and nothing else is overridden. setg wants char*, but nothing ever
// writes through it.
class Buffer : public std::streambuf {
public:
    Buffer(const void* data, std::size_t size) {
        char* begin = const_cast<char*>(static_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

// True when every coefficient (gainFloorDb excluded) is finite; stops at the
// first NaN or infinity, walking the arrays in blob order.
template <std::size_t Bins, std::size_t Hidden>
bool allFinite(const BandGainWeights<Bins, Hidden>& w) {
    bool finite = true;
    ForEachCoefficientArray(w, [&finite](const float* p, std::size_t n) {
        for (std::size_t i = 0; finite && i < n; ++i) finite = std::isfinite(p[i]);
    });
    return finite;
}

namespace detail {

template <std::size_t FrameSize, std::size_t HopSize, std::size_t Bins, std::size_t Hidden>
Status ReadBlob(std::istream& in, BandGainWeights<Bins, Hidden>& out) {
    unsigned char bytes[kBlobHeaderSize];
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(kBlobHeaderSize));
    if (in.gcount() != static_cast<std::streamsize>(kBlobHeaderSize)) return Status::StreamUnreadable;

    const BandGainBlobHeader h = DecodeBlobHeader(bytes);
    if (h.magic != kBlobMagic) return Status::NotABlob;
    if (h.version != kBlobVersion) return Status::UnsupportedVersion;
    if (h.frameSize != static_cast<std::int32_t>(FrameSize) ||
        h.hopSize != static_cast<std::int32_t>(HopSize) ||
        h.bins != static_cast<std::int32_t>(Bins) ||
        h.hiddenSize != static_cast<std::int32_t>(Hidden) ||
        h.recurrentLayers != kBlobRecurrentLayers)
        return Status::DimensionMismatch;
    if (!std::isfinite(h.gainFloorDb) || !(h.gainFloorDb < 0.0f)) return Status::BadGainFloor;

    bool complete = true;
    ForEachCoefficientArray(out, [&](float* p, std::size_t n) {
        if (!complete) return;
        const auto want = static_cast<std::streamsize>(n * sizeof(float));
        in.read(reinterpret_cast<char*>(p), want);
        complete = in.gcount() == want;
    });
    if (!complete) return Status::Truncated;
    if (!allFinite(out)) return Status::NonFiniteCoefficient;

    out.gainFloorDb = h.gainFloorDb;
    return Status::Ok;
}

}  // namespace detail

// Reads a blob from an open binary stream, from its current position. A stream
// already in a failed state reads nothing and gives StreamUnreadable.
Status readStream(std::istream& in, BandGainWeights<513, 128>& out);

// Reads a blob from [data, data + size). The template parameters are the frame
// size, hop size, bin count and hidden width the model must have; the header
// is compared with them. On any result but Ok the arrays of `out` may have
// been partly overwritten and out.gainFloorDb is left as it was.
template <std::size_t FrameSize, std::size_t HopSize, std::size_t Bins, std::size_t Hidden>
Status readMemory(const void* data, std::size_t size, BandGainWeights<Bins, Hidden>& out) {
    if (data == nullptr || size == 0) return Status::StreamUnreadable;
    Buffer buffer(data, size);
    std::istream in(&buffer);
    return detail::ReadBlob<FrameSize, HopSize, Bins, Hidden>(in, out);
}

extern template Status readMemory<1024, 128, 513, 128>(const void*, std::size_t,
                                                       BandGainWeights<513, 128>&);
extern template bool allFinite<513, 128>(const BandGainWeights<513, 128>&);

}  // namespace morvelt::dsp::bandgainio
