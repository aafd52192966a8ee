/*
 * Turns a coefficient set into the bytes of a weight blob and builds simple sets to encode.
 * Encoding places the header fields at fixed four-byte offsets, then appends each array in the
 * order ForEachCoefficientArray visits them. CoefficientAt walks that same order, so its flat
 * index agrees with the byte offset CoefficientOffset computes.
 */
#include "tools/bandgain/band_gain_blob_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace morvelt::tools::bandgain {

BlobHeader ModelHeader(float gainFloorDb) {
    BlobHeader h;
    h.magic = dsp::bandgainio::kBlobMagic;
    h.version = dsp::bandgainio::kBlobVersion;
    h.frameSize = 1024;
    h.hopSize = 128;
    h.bins = 513;
    h.hiddenSize = 128;
    h.recurrentLayers = dsp::bandgainio::kBlobRecurrentLayers;
    h.gainFloorDb = gainFloorDb;
    return h;
}

void EncodeHeader(const BlobHeader& h, unsigned char* bytes) {
    std::memcpy(bytes + 0, &h.magic, 4);
    std::memcpy(bytes + 4, &h.version, 4);
    std::memcpy(bytes + 8, &h.frameSize, 4);
    std::memcpy(bytes + 12, &h.hopSize, 4);
    std::memcpy(bytes + 16, &h.bins, 4);
    std::memcpy(bytes + 20, &h.hiddenSize, 4);
    std::memcpy(bytes + 24, &h.recurrentLayers, 4);
    std::memcpy(bytes + 28, &h.gainFloorDb, 4);
}

std::vector<unsigned char> EncodeBlob(const Weights& w) {
    return EncodeBlob(w, ModelHeader(w.gainFloorDb));
}

std::vector<unsigned char> EncodeBlob(const Weights& w, const BlobHeader& header) {
    std::vector<unsigned char> blob(kBlobSize);
    EncodeHeader(header, blob.data());
    std::size_t at = dsp::bandgainio::kBlobHeaderSize;
    dsp::ForEachCoefficientArray(w, [&](const float* p, std::size_t n) {
        // The copy has no bounds check: the array sizes visited must add up to kCoefficientCount,
        // for which the buffer was sized.
        std::memcpy(blob.data() + at, p, n * sizeof(float));
        at += n * sizeof(float);
    });
    return blob;
}

bool WriteBlobFile(const std::string& path, const Weights& w) {
    const auto blob = EncodeBlob(w);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    // Closing before the test flushes buffered bytes, so a late disk error still makes the result
    // false.
    out.close();
    return static_cast<bool>(out);
}

std::unique_ptr<Weights> MakeZeroWeights(float gainFloorDb) {
    auto w = std::make_unique<Weights>();  // value-initialised: all zero
    w->gainFloorDb = gainFloorDb;
    return w;
}

std::unique_ptr<Weights> MakeTransparentWeights(float gainFloorDb) {
    auto w = MakeZeroWeights(gainFloorDb);
    for (float& b : w->outputBias) b = -20.0f;
    return w;
}

void FillRandom(Weights& w, std::uint32_t seed, float scale) {
    // xorshift32 keeps the sequence independent of the standard library.
    std::uint32_t state = seed * 2654435761u + 1u;
    // Xorshift maps zero to zero, so a zero state would repeat for good.
    if (state == 0) state = 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dropping 8 bits leaves 24, which a float holds exactly; the largest result is
        // 16777215/16777216, still below 1.
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);  // [0, 1)
    };
    auto fill = [&](float* p, std::size_t n, std::size_t fanIn) {
        // With scale 1 and a fan-in of 128 the limit is about 0.088.
        const float limit = scale / std::sqrt(static_cast<float>(fanIn));
        for (std::size_t i = 0; i < n; ++i) p[i] = (2.0f * next() - 1.0f) * limit;
    };
    // All fills draw from one generator, so reordering or resizing one changes every array after
    // it for a given seed.
    fill(&w.inputWeights[0][0], 128 * 513, 513);
    fill(w.inputBias, 128, 513);
    for (auto& layer : w.layers) {
        fill(&layer.inputWeights[0][0], 384 * 128, 128);
        fill(&layer.recurrentWeights[0][0], 384 * 128, 128);
        fill(layer.inputBias, 384, 128);
        fill(layer.recurrentBias, 384, 128);
    }
    fill(&w.outputWeights[0][0], 513 * 128, 128);
    fill(w.outputBias, 513, 128);
}

float& CoefficientAt(Weights& w, std::size_t index) {
    if (index >= kCoefficientCount) throw std::out_of_range("coefficient index");
    float* found = nullptr;
    std::size_t base = 0;
    dsp::ForEachCoefficientArray(w, [&](float* p, std::size_t n) {
        // The first array ending beyond the index wins. If the first array held 10 values, index
        // 12 would give offset 2 in the second.
        if (found == nullptr && index < base + n) found = p + (index - base);
        base += n;
    });
    return *found;
}

}  // namespace morvelt::tools::bandgain
