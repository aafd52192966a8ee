#pragma once

// Writer of the band-gain weight blob (format: dsp/band_gain_weights.h), for
// tests and tools: builds coefficient sets and encodes them byte for byte, so
// that hostile blobs (wrong header fields, truncations, non-finite values)
// can be made from a valid one.

#include "dsp/band_gain_weights.h"
#include "dsp/bandgainio.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvelt::tools::bandgain {

using Weights = dsp::BandGainWeights<513, 128>;
using BlobHeader = dsp::bandgainio::BandGainBlobHeader;

inline constexpr std::size_t kCoefficientCount = Weights::kCoefficientCount;  // 330,113
inline constexpr std::size_t kBlobSize =
    dsp::bandgainio::kBlobHeaderSize + kCoefficientCount * sizeof(float);   // 1,320,484
static_assert(kBlobSize == 1320484);

// The header of the shipped model, with the given gain floor.
BlobHeader ModelHeader(float gainFloorDb = -40.0f);

// The 32 header bytes followed by the twelve arrays. The first form takes the
// gain floor from the set.
std::vector<unsigned char> EncodeBlob(const Weights& w);
std::vector<unsigned char> EncodeBlob(const Weights& w, const BlobHeader& header);
void EncodeHeader(const BlobHeader& header, unsigned char* bytes32);

// Writes EncodeBlob(w) to a file; false when it could not be written whole.
bool WriteBlobFile(const std::string& path, const Weights& w);

// A heap-allocated set with every coefficient 0 (valid: it asks for half the
// gain floor in every bin).
std::unique_ptr<Weights> MakeZeroWeights(float gainFloorDb = -40.0f);

// Seeded uniform coefficients in +-scale / sqrt(fan-in) of each array's layer,
// biases included; the same seed gives the same set on every platform.
void FillRandom(Weights& w, std::uint32_t seed, float scale = 1.0f);

// A set that cuts nothing: all weights 0 and the output bias so low that every
// sigmoid is about 2e-9 (a cut of about -1e-7 dB).
std::unique_ptr<Weights> MakeTransparentWeights(float gainFloorDb = -40.0f);

// The coefficient at a flat index 0..330,112 in blob order.
float& CoefficientAt(Weights& w, std::size_t index);

// Byte offset of that coefficient in the blob.
constexpr std::size_t CoefficientOffset(std::size_t index) {
    return dsp::bandgainio::kBlobHeaderSize + index * sizeof(float);
}

}  // namespace morvelt::tools::bandgain
