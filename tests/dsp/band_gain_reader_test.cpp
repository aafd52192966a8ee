/*
 * Checks how a band-gain weight blob, a 32-byte header followed by the coefficients, is turned
 * into a weight set from memory or from a stream. A suite-wide seeded weight set and its encoded
 * bytes are the reference; tests copy those bytes, damage a header field, a length or a
 * coefficient, and read the result into a target of their own. Each target starts with a marker
 * gain floor, so a failed read that still stored the floor shows up. Checks run in a fixed order
 * (magic, version, dimensions, floor, then coefficients), and the expected statuses depend on it.
 */
#include "band_gain_fixtures.h"
#include "dsp/bandgainio.h"
#include "support/realtime_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace bandgain_fixtures;
using morvelt::dsp::bandgainio::BandGainBlobHeader;
using morvelt::dsp::bandgainio::readMemory;
using morvelt::dsp::bandgainio::readStream;
using morvelt::dsp::bandgainio::Status;
using morvelt::dsp::bandgainio::statusText;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kUntouchedFloor = -7.5f;  // a gain floor no blob here carries

Status ReadBytes(const std::vector<unsigned char>& bytes, Weights& out) {
    // data() of an empty vector may or may not be null, so the empty case passes null explicitly
    // and behaves the same everywhere.
    return readMemory<1024, 128, 513, 128>(bytes.empty() ? nullptr : bytes.data(), bytes.size(), out);
}

// One valid seeded blob for the whole suite, and a fresh target per test.
class BlobReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite owns both objects through raw pointers: release() gives up the unique_ptr here
        // and TearDownTestSuite deletes them. Tests must only read them, since a change would leak
        // into later tests.
        source_ = RandomWeights(11).release();
        blob_ = new std::vector<unsigned char>(bg::EncodeBlob(*source_));
    }
    static void TearDownTestSuite() {
        delete source_;
        delete blob_;
    }
    void SetUp() override { out->gainFloorDb = kUntouchedFloor; }

    // Works on a copy of the shared blob and overwrites only its header, so the coefficients
    // behind it stay valid and the header alone decides the status.
    std::vector<unsigned char> WithHeader(const BandGainBlobHeader& h) const {
        auto b = *blob_;
        bg::EncodeHeader(h, b.data());
        return b;
    }

    static const Weights* source_;
    static const std::vector<unsigned char>* blob_;
    // Built with the fixture object, before SetUp runs, so SetUp can write the marker through it.
    std::unique_ptr<Weights> out = bg::MakeZeroWeights();
};

const Weights* BlobReader::source_ = nullptr;
const std::vector<unsigned char>* BlobReader::blob_ = nullptr;

TEST_F(BlobReader, ValidBlobRoundTripsExactly) {
    ASSERT_EQ(blob_->size(), 1320484u);
    ASSERT_EQ(ReadBytes(*blob_, *out), Status::Ok);
    // Compares raw bytes over the whole struct, gain floor included, so even 0 against -0 would
    // count as a difference.
    EXPECT_EQ(std::memcmp(out.get(), source_, sizeof(Weights)), 0);
    EXPECT_EQ(out->gainFloorDb, -40.0f);
}

TEST_F(BlobReader, ArraysSitAtTheirDocumentedOffsets) {
    // Copies four bytes out instead of casting the pointer, because a byte buffer may not be read
    // through a float pointer.
    auto at = [&](std::size_t offset) {
        float v;
        std::memcpy(&v, blob_->data() + offset, 4);
        return v;
    };
    const Weights& w = *source_;
    EXPECT_EQ(at(32), w.inputWeights[0][0]);
    // Matrices are stored row by row: row 1 begins after 513 floats, at 32 + 2052 = 2084.
    EXPECT_EQ(at(32 + 4 * 513), w.inputWeights[1][0]);
    EXPECT_EQ(at(262688), w.inputBias[0]);
    EXPECT_EQ(at(263200), w.layers[0].inputWeights[0][0]);
    // The layer's input weights take 459808 - 263200 = 196608 bytes, which is 49152 floats or
    // three 128 x 128 blocks.
    EXPECT_EQ(at(459808), w.layers[0].recurrentWeights[0][0]);
    EXPECT_EQ(at(656416), w.layers[0].inputBias[0]);
    EXPECT_EQ(at(657952), w.layers[0].recurrentBias[0]);
    EXPECT_EQ(at(659488), w.layers[1].inputWeights[0][0]);
    EXPECT_EQ(at(856096), w.layers[1].recurrentWeights[0][0]);
    EXPECT_EQ(at(1052704), w.layers[1].inputBias[0]);
    EXPECT_EQ(at(1054240), w.layers[1].recurrentBias[0]);
    EXPECT_EQ(at(1055776), w.outputWeights[0][0]);
    EXPECT_EQ(at(1318432), w.outputBias[0]);
    // The last float starts 512 * 4 = 2048 bytes after the first output bias and ends at 1320484,
    // exactly the blob size.
    EXPECT_EQ(at(1320480), w.outputBias[512]);
    EXPECT_EQ(std::memcmp(blob_->data(), "MVBG", 4), 0);
}

struct HeaderCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(BandGainBlobHeader&);
    Status expected;
};

// Each wrong field in turn, and pairs of wrong fields to pin the check order.
const HeaderCase kHeaderCases[] = {
    {"magic zero", [](BandGainBlobHeader& h) { h.magic = 0; }, Status::NotABlob},
    {"magic MVBH", [](BandGainBlobHeader& h) { h.magic = 0x4842564D; }, Status::NotABlob},
    {"magic byte-swapped", [](BandGainBlobHeader& h) { h.magic = 0x4D564247; }, Status::NotABlob},
    {"version 0", [](BandGainBlobHeader& h) { h.version = 0; }, Status::UnsupportedVersion},
    {"version 2", [](BandGainBlobHeader& h) { h.version = 2; }, Status::UnsupportedVersion},
    {"version -1", [](BandGainBlobHeader& h) { h.version = -1; }, Status::UnsupportedVersion},
    {"frameSize 2048", [](BandGainBlobHeader& h) { h.frameSize = 2048; }, Status::DimensionMismatch},
    {"hopSize 256", [](BandGainBlobHeader& h) { h.hopSize = 256; }, Status::DimensionMismatch},
    {"bins 512", [](BandGainBlobHeader& h) { h.bins = 512; }, Status::DimensionMismatch},
    {"bins -513", [](BandGainBlobHeader& h) { h.bins = -513; }, Status::DimensionMismatch},
    {"hiddenSize 64", [](BandGainBlobHeader& h) { h.hiddenSize = 64; }, Status::DimensionMismatch},
    {"recurrentLayers 1", [](BandGainBlobHeader& h) { h.recurrentLayers = 1; }, Status::DimensionMismatch},
    {"recurrentLayers 3", [](BandGainBlobHeader& h) { h.recurrentLayers = 3; }, Status::DimensionMismatch},
    {"floor 0", [](BandGainBlobHeader& h) { h.gainFloorDb = 0.0f; }, Status::BadGainFloor},
    {"floor -0", [](BandGainBlobHeader& h) { h.gainFloorDb = -0.0f; }, Status::BadGainFloor},
    {"floor +3", [](BandGainBlobHeader& h) { h.gainFloorDb = 3.0f; }, Status::BadGainFloor},
    {"floor NaN", [](BandGainBlobHeader& h) { h.gainFloorDb = kNaN; }, Status::BadGainFloor},
    {"floor -inf", [](BandGainBlobHeader& h) { h.gainFloorDb = -kInf; }, Status::BadGainFloor},
    {"floor +inf", [](BandGainBlobHeader& h) { h.gainFloorDb = kInf; }, Status::BadGainFloor},
    {"magic and version",
     [](BandGainBlobHeader& h) { h.magic = 1; h.version = 9; }, Status::NotABlob},
    {"version and bins",
     [](BandGainBlobHeader& h) { h.version = 9; h.bins = 1; }, Status::UnsupportedVersion},
    {"layers and floor",
     [](BandGainBlobHeader& h) { h.recurrentLayers = 1; h.gainFloorDb = kNaN; },
     Status::DimensionMismatch},
};

TEST_F(BlobReader, EachWrongHeaderFieldGivesItsStatus) {
    for (const auto& c : kHeaderCases) {
        // Each case starts from a fresh valid header, so edits never add up. With version 9 and
        // bins 1 together, UnsupportedVersion shows that the version is judged before the
        // dimensions.
        BandGainBlobHeader h = bg::ModelHeader();
        c.edit(h);
        const auto full = WithHeader(h);
        // The header is judged before any coefficient is read, so the same
        // header with no coefficients behind it fails the same way.
        const std::vector<unsigned char> headerOnly(full.begin(), full.begin() + 32);
        EXPECT_EQ(ReadBytes(full, *out), c.expected) << c.name;
        EXPECT_EQ(ReadBytes(headerOnly, *out), c.expected) << c.name << " (header only)";
        EXPECT_EQ(out->gainFloorDb, kUntouchedFloor) << c.name;
    }
}

TEST_F(BlobReader, GainFloorComesFromTheHeader) {
    // Catches a reader that keeps a fixed floor, or one that rounds small cuts to zero and rejects
    // them.
    BandGainBlobHeader h = bg::ModelHeader(-1e-30f);  // tiny, but a cut below 0
    ASSERT_EQ(ReadBytes(WithHeader(h), *out), Status::Ok);
    EXPECT_EQ(out->gainFloorDb, -1e-30f);
}

TEST_F(BlobReader, EveryKindOfLengthGivesItsStatus) {
    const std::size_t full = blob_->size();
    std::set<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64; ++n) lengths.insert(n);
    // Around the end of every array (the next one's start).
    std::size_t boundary = 32;
    // boundary is the byte offset just past the current array. The first array ends at 32 + 65664
    // * 4 = 262688, which adds lengths 262686 to 262690, so cuts inside a float are covered as
    // well as cuts between floats.
    morvelt::dsp::ForEachCoefficientArray(*out, [&](float*, std::size_t n) {
        boundary += n * 4;
        for (std::size_t d = 0; d <= 4; ++d) lengths.insert(boundary + d - 2);
    });
    // The arrays visited must add up to the encoded size; otherwise the boundaries above would
    // miss the real ones.
    EXPECT_EQ(boundary, full);
    // The step is odd, so successive lengths go through all four remainders modulo 4.
    for (std::size_t n = 65; n < full; n += 7919) lengths.insert(n);
    for (std::size_t extra : {1u, 3u, 4096u}) lengths.insert(full + extra);

    // The set yields lengths in ascending order, so every failing length runs before the first
    // success stores -40 in the shared target. In another order the marker check below would fail.
    for (std::size_t n : lengths) {
        // An exact-size copy, so that reading one byte too far trips ASan.
        auto bytes = *blob_;
        bytes.resize(n, 0xFF);  // bytes past the model are NaN patterns, and ignored
        bytes.shrink_to_fit();
        // 31 bytes cannot hold the header, so the stream counts as unreadable; 32 bytes give a
        // valid header with no coefficients, so the blob is truncated, as it still is at 1320483.
        const Status expected = n < 32 ? Status::StreamUnreadable
                                : n < full ? Status::Truncated
                                           : Status::Ok;
        ASSERT_EQ(ReadBytes(bytes, *out), expected) << "length " << n;
        if (expected != Status::Ok) {
            ASSERT_EQ(out->gainFloorDb, kUntouchedFloor) << n;
        }
    }
}

TEST_F(BlobReader, NullOrEmptyBlockIsUnreadable) {
    // The extra parentheses keep the macro from splitting its arguments at the commas of the
    // template list.
    EXPECT_EQ((readMemory<1024, 128, 513, 128>(nullptr, 0, *out)), Status::StreamUnreadable);
    // A null pointer must be refused even when the stated length is that of a full blob.
    EXPECT_EQ((readMemory<1024, 128, 513, 128>(nullptr, 1320484, *out)), Status::StreamUnreadable);
    EXPECT_EQ((readMemory<1024, 128, 513, 128>(blob_->data(), 0, *out)), Status::StreamUnreadable);
}

TEST_F(BlobReader, TruncationStopsReadingAtTheShortArray) {
    // The target starts at zero, so 123 gives the last array a marker that is neither the starting
    // value nor left by a clearing pass.
    for (float& b : out->outputBias) b = 123.0f;
    // Cut inside GRU layer 1's input weights: later arrays must stay as they were.
    std::vector<unsigned char> cut(blob_->begin(), blob_->begin() + 300000);
    ASSERT_EQ(ReadBytes(cut, *out), Status::Truncated);
    EXPECT_EQ(out->layers[0].recurrentBias[0], 0.0f);
    EXPECT_EQ(out->outputBias[512], 123.0f);
}

TEST_F(BlobReader, NonFiniteCoefficientAnywhereIsRejected) {
    std::vector<std::size_t> positions = {0, bg::kCoefficientCount - 1};
    std::size_t start = 0;
    // start counts floats, not bytes; CoefficientOffset converts later. A first array of 65664
    // floats adds indices 0 and 65663, and the next array begins at 65664.
    morvelt::dsp::ForEachCoefficientArray(*out, [&](float*, std::size_t n) {
        positions.push_back(start);          // first of each array
        positions.push_back(start + n - 1);  // last of each array
        start += n;
    });
    for (std::size_t index : positions) {
        for (float bad : {kNaN, kInf, -kInf}) {
            auto bytes = *blob_;
            std::memcpy(bytes.data() + bg::CoefficientOffset(index), &bad, 4);
            ASSERT_EQ(ReadBytes(bytes, *out), Status::NonFiniteCoefficient)
                << "index " << index << " value " << bad;
            // This holds even when the only bad value is the very last coefficient, so the floor
            // may be stored only after all coefficients have passed.
            ASSERT_EQ(out->gainFloorDb, kUntouchedFloor);
        }
    }
}

TEST_F(BlobReader, AllFiniteIgnoresTheGainFloorOnly) {
    auto w = bg::MakeZeroWeights();
    w->gainFloorDb = kNaN;
    EXPECT_TRUE(morvelt::dsp::bandgainio::allFinite(*w));
    w->outputBias[512] = kInf;
    EXPECT_FALSE(morvelt::dsp::bandgainio::allFinite(*w));
}

TEST_F(BlobReader, StreamReadsFromItsCurrentPosition) {
    std::string data = "prefix";
    // The length is passed explicitly because the blob contains zero bytes, which would end a C
    // string early.
    data.append(reinterpret_cast<const char*>(blob_->data()), blob_->size());
    std::istringstream in(data, std::ios::binary);
    // Skips the six bytes of "prefix". A reader that rewound to the start would take "pref" for
    // the magic.
    in.seekg(6);
    ASSERT_EQ(readStream(in, *out), Status::Ok);
    EXPECT_EQ(std::memcmp(out.get(), source_, sizeof(Weights)), 0);
}

TEST_F(BlobReader, FileStreamOfAWrittenBlob) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/quelmar-bandgain-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(bg::WriteBlobFile(path, *source_));
    {
        std::ifstream in(path, std::ios::binary);
        // EXPECT rather than ASSERT, so a failed read still reaches the removal of the temporary
        // file.
        EXPECT_EQ(readStream(in, *out), Status::Ok);
    }
    std::remove(path);
    EXPECT_EQ(std::memcmp(out.get(), source_, sizeof(Weights)), 0);
}

TEST_F(BlobReader, FailedOrExhaustedStreamIsUnreadable) {
    std::istringstream failed(std::string(blob_->begin(), blob_->end()), std::ios::binary);
    // All the bytes are present here; only the stream state is bad, and that alone must stop the
    // read.
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(readStream(failed, *out), Status::StreamUnreadable);

    std::istringstream exhausted(std::string(blob_->begin(), blob_->end()), std::ios::binary);
    // The opposite case: the state is good but no bytes are left, so not even the header can be
    // read.
    exhausted.seekg(0, std::ios::end);
    EXPECT_EQ(readStream(exhausted, *out), Status::StreamUnreadable);

    std::ifstream missing("/nonexistent/band_gain_bin.bin", std::ios::binary);
    EXPECT_EQ(readStream(missing, *out), Status::StreamUnreadable);
    EXPECT_EQ(out->gainFloorDb, kUntouchedFloor);
}

TEST_F(BlobReader, ReaderNeverAllocatesTheCoefficientSet) {
    rtprobe::RealtimeProbe probe;
    const Status s = ReadBytes(*blob_, *out);
    // Stopped before the checks so that allocations made by the test framework are not counted.
    probe.Stop();
    EXPECT_EQ(s, Status::Ok);
    // The coefficients take 1320452 bytes, so a temporary copy of them would far exceed this
    // 65536-byte limit, while small buffers still pass.
    EXPECT_LT(probe.AllocatedBytes(), 64u * 1024u);
}

TEST(BlobStatus, TextsAreFixed) {
    const std::pair<int, const char*> cases[] = {
        {0, "ok"},
        {1, "stream could not be read"},
        {2, "not a band-gain weight blob"},
        {3, "unsupported blob version"},
        {4, "blob dimensions do not match the model"},
        {5, "blob ended before all coefficients were read"},
        {6, "blob contains a non-finite coefficient"},
        {7, "blob's gain floor is not a finite cut below 0 dB"},
        {8, "unknown"},
        {-1, "unknown"},
        {std::numeric_limits<int>::min(), "unknown"},
        {std::numeric_limits<int>::max(), "unknown"},
    };
    // The cases use plain numbers instead of enumerator names, so renumbering the statuses fails
    // here, and values outside 0 to 7 must still give a text.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(statusText(static_cast<Status>(value)), text) << value;
}

}  // namespace
