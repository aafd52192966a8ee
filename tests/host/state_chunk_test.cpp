// The state chunk's format as a host stores it, through the built module:
// the header of what getState writes, states of earlier versions and of the
// releases without a header, and a stream of mutated states.

#include <cmath>
#include <cstring>
#include <random>

#include "host_fixture.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;
using Bytes = std::vector<std::uint8_t>;

// memcpy keeps the machine's byte order, so these streams match the literal header bytes checked
// below only on a little-endian machine.
void Int(Bytes& b, std::int32_t v) {
    std::uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}
void Double(Bytes& b, double v) {
    std::uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    b.insert(b.end(), raw, raw + 8);
}
// A read that would pass the end gives 0, so a missing field looks like a stored 0 unless the size
// is checked too.
std::int32_t IntAt(const Bytes& b, std::size_t pos) {
    std::int32_t v = 0;
    if (pos + 4 <= b.size()) std::memcpy(&v, b.data() + pos, 4);
    return v;
}
double DoubleAt(const Bytes& b, std::size_t pos) {
    double v = 0;
    if (pos + 8 <= b.size()) std::memcpy(&v, b.data() + pos, 8);
    return v;
}

constexpr std::int32_t kMagic = 0x564C5331;
constexpr std::int32_t kLegacyTag = 0x564C4143;
// Six 32-bit header words take 24 bytes and 24 doubles take 192, together 216. The bypass word
// follows at that offset, so a whole state has 220 bytes.
constexpr std::size_t kChunkBytes = 216;

// Plain values a host can set, none of them a default.
const std::vector<double> kValues = {-3.5, 40,  25, 2.5,  80, 12000, 0,  0,    1,  1, 30, 11000,
                                     6,    -45, 20, 3000, 20, -18,   10, 8000, 25, 1, 4,  2};

// A version-5 state as a host keeps it: header, values, bypass word.
Bytes VersionFive(std::int32_t colour, std::int32_t mode, const std::vector<double>& values, std::int32_t bypass,
                  std::int32_t width = 542, std::int32_t height = 476) {
    Bytes b;
    // The words land at bytes 0, 4, 8, 12, 16 and 20, the offsets the tests read back with IntAt,
    // and the values start at 24.
    Int(b, kMagic), Int(b, 5), Int(b, colour), Int(b, width), Int(b, height), Int(b, mode);
    for (double v : values) Double(b, v);
    Int(b, bypass);
    return b;
}

class ModuleStateChunk : public ::testing::Test {
protected:
    double PlainOf(Vst::ParamID id) { return host->NormalizedToPlain(id, host->Normalized(id)); }
    std::vector<double> Plain() {
        std::vector<double> v;
        for (int i = 0; i < kPluginParameterCount; ++i) v.push_back(PlainOf(static_cast<Vst::ParamID>(i)));
        return v;
    }
    // Index i is taken as parameter id i, so expected must follow id order and hold no more
    // entries than there are parameters. The tolerance is relative above 1 and absolute below:
    // 12000 may be off by 1.2e-5, 0 by 1e-9.
    void ExpectValues(const std::vector<double>& expected) {
        const std::vector<double> now = Plain();
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(now[i], expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i]))) << "param " << i;
    }

    Host host;
};

TEST_F(ModuleStateChunk, TheHostsCopyHasTheVersionFiveHeaderAndTheBypassWord) {
    ASSERT_TRUE(host);
    tresult r = kResultFalse;
    const Bytes state = host->GetState(&r);
    ASSERT_EQ(r, kResultOk);
    ASSERT_EQ(state.size(), kChunkBytes + 4);
    const Bytes head = {0x31, 0x53, 0x4C, 0x56, 0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(state.begin(), state.begin() + 8), head);
    EXPECT_EQ(IntAt(state, 8), 5);  // "DAW color"
    EXPECT_EQ(IntAt(state, 12), 542);
    EXPECT_EQ(IntAt(state, 16), 476);
    EXPECT_EQ(IntAt(state, 20), 0);  // "Input: auto"
    for (int i = 0; i < kPluginParameterCount; ++i)
        EXPECT_EQ(DoubleAt(state, 24 + 8 * static_cast<std::size_t>(i)), PlainOf(static_cast<Vst::ParamID>(i))) << i;
    EXPECT_EQ(IntAt(state, kChunkBytes), 0);
}

TEST_F(ModuleStateChunk, EarlierVersionsAndHeaderlessStatesAreRead) {
    ASSERT_TRUE(host);
    struct Case {
        const char* what;
        Bytes bytes;
        std::int32_t colour;
        std::int32_t mode;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        // With a three-word header the values start at byte 12. No mode is stored here or in
        // version 4, so the case expects 0.
        Int(b, kMagic), Int(b, 1), Int(b, 2);
        for (double v : kValues) Double(b, v);
        Int(b, 1);
        cases.push_back({"version 1", b, 2, 0});
    }
    {
        Bytes b;
        Int(b, kMagic), Int(b, 4), Int(b, 3), Int(b, 813), Int(b, 714);
        for (double v : kValues) Double(b, v);
        Int(b, 1);
        cases.push_back({"version 4", b, 3, 0});
    }
    cases.push_back({"version 5", VersionFive(4, 1, kValues, 1, 813, 714), 4, 1});
    {
        Bytes b;
        for (double v : kValues) Double(b, v);
        // The colour record comes after the values, at byte 192, so this stream opens with the
        // double -3.5 instead of kMagic.
        Int(b, kLegacyTag), Int(b, 1), Int(b, 1);
        Int(b, 1);
        cases.push_back({"headerless with a colour record", b, 1, 0});
    }
    {
        Bytes b;
        for (double v : kValues) Double(b, v);
        Int(b, 1);
        cases.push_back({"headerless", b, 0, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host per case keeps leftovers out: mode 1 from the version 5 case could otherwise
        // survive into the headerless ones, which expect 0.
        Host fresh;
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->SetState(c.bytes), kResultOk);
        EXPECT_EQ(fresh->Normalized(kHostBypass), 1.0);
        const Bytes saved = fresh->GetState();
        ASSERT_EQ(saved.size(), kChunkBytes + 4);
        EXPECT_EQ(IntAt(saved, 4), 5);
        EXPECT_EQ(IntAt(saved, 8), c.colour);
        EXPECT_EQ(IntAt(saved, 20), c.mode);
        for (std::size_t i = 0; i < kValues.size(); ++i)
            EXPECT_NEAR(DoubleAt(saved, 24 + 8 * i), kValues[i], 1e-9 * std::max(1.0, std::fabs(kValues[i]))) << i;
        EXPECT_EQ(IntAt(saved, kChunkBytes), 1);
        // What was read saves and reads back to the same bytes.
        EXPECT_EQ(fresh->SetState(saved), kResultOk);
        EXPECT_EQ(fresh->GetState(), saved);
    }
}

TEST_F(ModuleStateChunk, AVersionFromTheFutureResetsOnlyTheAccentColour) {
    ASSERT_TRUE(host);
    // Colour 3 is loaded first so that the outcomes differ: afterwards 0 means reset, 3 would mean
    // kept and 4 taken from the new stream.
    ASSERT_EQ(host->SetState(VersionFive(3, 1, kValues, 0)), kResultOk);

    Bytes future;
    Int(future, kMagic), Int(future, 6), Int(future, 4);
    for (int i = 0; i < 30; ++i) Double(future, 1.0);
    Int(future, 1);
    EXPECT_EQ(host->SetState(future), kResultOk);  // the bypass word is the last four bytes
    const Bytes saved = host->GetState();
    EXPECT_EQ(IntAt(saved, 8), 0);
    EXPECT_EQ(IntAt(saved, 20), 1);
    ExpectValues(kValues);
    EXPECT_EQ(IntAt(saved, kChunkBytes), 1);
}

TEST_F(ModuleStateChunk, AShortBlockGivesTheSlopesTheirDefaultsAndRepairsAirFreq) {
    ASSERT_TRUE(host);
    // Loading all 24 values first sets the slopes to 4 and 2, so the default texts checked at the
    // end can't be there merely because nothing touched them.
    ASSERT_EQ(host->SetState(VersionFive(0, 0, kValues, 0)), kResultOk);

    // Twenty-two values leave out the last two, the slopes. The stored 90 for kAirFreq is expected
    // to load as 9000, a hundred times as much.
    std::vector<double> factory(kValues.begin(), kValues.begin() + 22);
    factory[kAirFreq] = 90.0;
    EXPECT_EQ(host->SetState(VersionFive(0, 0, factory, 0)), kResultOk);
    EXPECT_EQ(PlainOf(kAirFreq), 9000.0);
    EXPECT_EQ(host->DisplayText(kHighPassSlope, host->Normalized(kHighPassSlope)), "12 dB/oct");
    EXPECT_EQ(host->DisplayText(kLowPassSlope, host->Normalized(kLowPassSlope)), "24 dB/oct");
}

TEST_F(ModuleStateChunk, MutatedStatesLeaveEveryValueInRange) {
    ASSERT_TRUE(host);
    const Bytes valid = VersionFive(2, 1, kValues, 1, 813, 714);
    std::mt19937_64 rng(0xC0FFEE);
    const std::int32_t words[] = {0, 1, 5, 6, -1, INT32_MAX, INT32_MIN, kMagic, kLegacyTag};
    for (int iteration = 0; iteration < 20000; ++iteration) {
        Bytes b = valid;
        // rng() % 4 gives 0 to 3 and the loop runs down through 0, so a stream gets one to four
        // edits, fewer if it becomes empty.
        for (int e = static_cast<int>(rng() % 4); e >= 0; --e) {
            const std::size_t at = rng() % b.size();
            switch (rng() % 4) {
                case 0: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
                case 1: b.resize(at); break;
                case 2: {
                    const std::int32_t w = words[rng() % std::size(words)];
                    // Writes the word low byte first and stops at the end of the buffer. The
                    // position is not aligned, so one word can straddle two fields.
                    for (int k = 0; k < 4 && at + static_cast<std::size_t>(k) < b.size(); ++k)
                        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(w >> (8 * k));
                    break;
                }
                default: {
                    const double special[] = {kNaN, kInf, -kInf, 1e308};
                    double v = special[rng() % 4];
                    // Slots run from byte 24 to byte 208, the last ending at 216. An earlier
                    // resize may have cut the slot off, hence the size check.
                    const std::size_t slot = 24 + 8 * (rng() % 24);
                    if (slot + 8 <= b.size()) std::memcpy(b.data() + slot, &v, 8);
                    break;
                }
            }
            // An empty buffer would make the next rng() % b.size() divide by zero.
            if (b.empty()) break;
        }
        // One host serves all iterations, so a stream also meets whatever the earlier ones left. A
        // refusal is accepted, but the checks below apply either way.
        const tresult r = host->SetState(b);
        ASSERT_TRUE(r == kResultOk || r == kResultFalse) << "iteration " << iteration;
        for (int i = 0; i < kPluginParameterCount; ++i) {
            const double n = host->Normalized(static_cast<Vst::ParamID>(i));
            ASSERT_TRUE(n >= 0.0 && n <= 1.0) << "iteration " << iteration << ", param " << i << " at " << n;
        }
        const Bytes saved = host->GetState();
        ASSERT_EQ(saved.size(), kChunkBytes + 4) << "iteration " << iteration;
        const std::int32_t colour = IntAt(saved, 8);
        ASSERT_TRUE(colour >= 0 && colour <= 5) << "iteration " << iteration;
        const std::int32_t w = IntAt(saved, 12), h = IntAt(saved, 16);
        // The limits are 75 % and 200 % of 542 x 476: 406.5 (cut to 406) by 357, and 1084 by 952.
        ASSERT_TRUE(w >= 406 && w <= 1084 && h >= 357 && h <= 952)
            << "iteration " << iteration << ": " << w << " x " << h;
    }
}

}  // namespace
}  // namespace morvelt::hosttest
