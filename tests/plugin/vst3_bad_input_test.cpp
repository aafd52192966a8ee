// What the host can get wrong, seen through the VST3 interfaces of an
// instance made by the module's factory: each case has a defined result, no
// crash, no NaN at the output and nothing lost of the state that was valid.

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "framework/vst3/utf16.h"
#include "support/quelmar_instance.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing::FakeParameterChanges;
using testing::FakeStream;
using testing::ProcessBuffers;

// -0.3 dB, about 0.966. Rounded to float before widening, so that a float sample exactly at the
// ceiling still passes the comparison made in double.
const double kCeiling = static_cast<float>(std::pow(10.0, -0.015));

// A failing ASSERT leaves only this helper, which is why it returns void; the calling test goes
// on.
template <typename Sample>
void ExpectSafe(const ProcessBuffers<Sample>& b, int frames) {
    for (std::size_t c = 0; c < b.out.size(); ++c) {
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(b.out[c][i])) << c << ":" << i;
            ASSERT_LE(std::fabs(static_cast<double>(b.out[c][i])), kCeiling) << c << ":" << i;
        }
    }
}

// One instance takes all 20 blocks, so whatever a bad sample leaves in its state is carried into
// the following blocks and checked there too.
template <typename Sample>
void HostileSamplesGiveSafeOutput(int32 sampleSize) {
    testing::QuelmarInstance q;
    ASSERT_EQ(q.Setup(sampleSize, 256), kResultOk);
    ProcessBuffers<Sample> b(2, 256);
    const Sample values[] = {std::numeric_limits<Sample>::quiet_NaN(), std::numeric_limits<Sample>::infinity(),
                             -std::numeric_limits<Sample>::infinity(), std::numeric_limits<Sample>::max(),
                             -std::numeric_limits<Sample>::max(), std::numeric_limits<Sample>::denorm_min(),
                             Sample(1e30), Sample(-4.0)};
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 256; ++i) {
            // The block number shifts the pattern, so each block starts on a different value than
            // the one before. The right channel steps by 3, which shares no factor with 8: it
            // still visits all eight values, in the order 0, 3, 6, 1, 4, 7, 2, 5, and the channels
            // mostly hold different ones.
            b.in[0][i] = values[(i + block) % 8];
            b.in[1][i] = values[(3 * i + block) % 8];
        }
        ASSERT_EQ(q.processor->process(b.Block(256)), kResultOk);
        ExpectSafe(b, 256);
    }
}

TEST(BadInput, NonFiniteAndHugeSamples) {
    HostileSamplesGiveSafeOutput<float>(kSample32);
    HostileSamplesGiveSafeOutput<double>(kSample64);
}

TEST(BadInput, ProcessBeforeSetupGivesSilence) {
    // The constructor only initialises the component; leaving out Setup is the case under test.
    testing::QuelmarInstance q;
    ProcessBuffers<float> b(2, 64);
    std::fill(b.in[0].begin(), b.in[0].end(), 0.5f);
    // The output starts non-zero, so zeros afterwards prove that process wrote silence although it
    // returned an error.
    std::fill(b.out[0].begin(), b.out[0].end(), 0.5f);
    EXPECT_EQ(q.processor->process(b.Block(64)), kNotInitialized);
    for (float x : b.out[0]) EXPECT_EQ(x, 0.0f);
}

TEST(BadInput, ZeroFramesNullPointersAndMissingBuses) {
    testing::QuelmarInstance q;
    ASSERT_EQ(q.Setup(kSample64, 128), kResultOk);
    ProcessBuffers<double> b(2, 128);
    // 3.0 lies above the ceiling and differs from silence, so an untouched buffer can be told from
    // a written one, here and in the next step.
    std::fill(b.out[0].begin(), b.out[0].end(), 3.0);
    EXPECT_EQ(q.processor->process(b.Block(0)), kResultOk);
    EXPECT_EQ(b.out[0][0], 3.0);  // nothing written

    b.inPtrs[0] = nullptr;
    // The right output has no pointer now, so only the left buffer is checked below.
    b.outPtrs[1] = nullptr;
    EXPECT_EQ(q.processor->process(b.Block(128)), kResultOk);
    for (double x : b.out[0]) EXPECT_EQ(x, 0.0);  // a missing input reads as silence

    ProcessData none;
    none.symbolicSampleSize = kSample64;
    none.numSamples = 128;  // frames but no buffers at all
    EXPECT_EQ(q.processor->process(none), kResultOk);

    // The left input pointer is restored so that the inactive bus is what this step tries out; the
    // right output stays null.
    q.component->activateBus(kAudio, kInput, 0, false);
    b.inPtrs[0] = b.in[0].data();
    EXPECT_EQ(q.processor->process(b.Block(128)), kResultOk);
    ExpectSafe(b, 128);
}

TEST(BadInput, MoreFramesThanAnnounced) {
    for (int32 size : {kSample32, kSample64}) {
        testing::QuelmarInstance q;
        ASSERT_EQ(q.Setup(size, 64), kResultOk);
        if (size == kSample32) {
            // 1000 is no multiple of the announced 64: it makes 15 full blocks and a rest of 40,
            // so the uneven end is covered as well.
            ProcessBuffers<float> b(2, 1000);
            for (int i = 0; i < 1000; ++i) b.in[0][i] = b.in[1][i] = 0.25f * std::sin(0.05f * i);
            ASSERT_EQ(q.processor->process(b.Block(1000)), kResultOk);
            // Exact equality, at default settings: a sample lost, repeated or delayed anywhere in
            // the long block would show. The 0.25 peak stays well below the output ceiling.
            for (int i = 0; i < 1000; ++i) ASSERT_EQ(b.out[0][i], b.in[0][i]) << i;
        } else {
            ProcessBuffers<double> b(2, 1000);
            for (int i = 0; i < 1000; ++i) b.in[0][i] = b.in[1][i] = 0.25 * std::sin(0.05 * i);
            ASSERT_EQ(q.processor->process(b.Block(1000)), kResultOk);
            // The 64-bit path is expected to return the input rounded to single precision, not the
            // original double.
            for (int i = 0; i < 1000; ++i) ASSERT_EQ(b.out[0][i], static_cast<float>(b.in[0][i])) << i;
        }
    }
}

TEST(BadInput, UnknownIdsAndOutOfRangeNormalisedValues) {
    testing::QuelmarInstance q;
    ASSERT_EQ(q.Setup(kSample64, 64), kResultOk);
    FakeParameterChanges changes;
    // The parameters have ids 0 to 23, so 24 is the first one past the end; 0xFFFFFFFF is the VST3
    // constant kNoParamId.
    changes.Add(24, {{0, 1.0}});
    changes.Add(65535, {{0, 1.0}});
    changes.Add(0xFFFFFFFFu, {{0, 1.0}});
    changes.Add(0, {{0, 5.0}});  // Input: limited to +24 dB
    changes.Add(3, {{0, -2.0}});  // Output: limited to -24 dB
    // NaN has no nearest limit to be moved to; the check below expects Ride Strength to read 0.
    changes.Add(12, {{0, std::numeric_limits<double>::quiet_NaN()}});
    ProcessBuffers<double> b(2, 64);
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(q.processor->process(b.Block(64)), kResultOk);
    EXPECT_EQ(q.plugin->ParamValue(ParameterIndex::Input), 24.0);
    EXPECT_EQ(q.plugin->ParamValue(ParameterIndex::Output), -24.0);
    EXPECT_EQ(q.plugin->ParamValue(ParameterIndex::RideStrength), 0.0);

    IEditController* c = q.controller;
    EXPECT_EQ(c->setParamNormalized(24, 0.5), kInvalidArgument);
    // Out-of-range values are accepted and limited, unlike unknown ids: 17.0 acts as 1.0 and gives
    // the top of the Low Pass range, -3.0 acts as 0.0 and gives the bottom.
    EXPECT_EQ(c->setParamNormalized(5, 17.0), kResultOk);
    EXPECT_EQ(q.plugin->ParamValue(ParameterIndex::LowPass), 20000.0);
    EXPECT_EQ(c->setParamNormalized(5, -3.0), kResultOk);
    EXPECT_EQ(q.plugin->ParamValue(ParameterIndex::LowPass), 1000.0);
    String128 s;
    EXPECT_EQ(c->getParamStringByValue(99, 0.5, s), kInvalidArgument);
    ParameterInfo info;
    // This call takes a position in the parameter list, while the calls around it take an id.
    EXPECT_EQ(c->getParameterInfo(25, info), kInvalidArgument);
    // The return value is the parameter value itself, with no room for an error code, so an
    // unknown id reads as 0.
    EXPECT_EQ(c->getParamNormalized(1000), 0.0);
}

TEST(BadInput, StateRoundTripAndBrokenStreams) {
    testing::QuelmarInstance q;
    MorveltDeFeedback& p = *q.plugin;
    p.GetParam(ToIndex(ParameterIndex::Input))->Set(-7.3);
    p.GetParam(ToIndex(ParameterIndex::BleedReduction))->Set(33.3);
    p.GetParam(ToIndex(ParameterIndex::AirFreq))->Set(12345.0);
    p.GetParam(ToIndex(ParameterIndex::LowPassSlope))->Set(5.0);
    FakeStream saved;
    ASSERT_EQ(q.component->getState(&saved), kResultOk);
    // 24 + 192 + 4 = 220 bytes; the cuts below are counted from this layout.
    ASSERT_EQ(saved.bytes.size(), 24u + 24u * 8 + 4);  // header, parameter block, bypass word

    testing::QuelmarInstance other;
    ASSERT_EQ(other.component->setState(&saved), kResultOk);
    // Exact equality is possible because the block stores each value as an eight-byte double.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(other.plugin->GetParam(i)->Value(), p.GetParam(i)->Value()) << i;

    // Truncated: the whole values behind the header are taken, the rest
    // keeps its value and the slopes missing from the block take their
    // defaults.
    testing::QuelmarInstance cut;
    FakeStream truncated;
    // 124 bytes: the header, the twelve values 0 to 11, and four bytes that are too few for a
    // thirteenth.
    truncated.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + 24 + 12 * 8 + 4);  // up to Air Freq
    cut.component->setState(&truncated);
    EXPECT_EQ(cut.plugin->ParamValue(ParameterIndex::Input), -7.3);
    EXPECT_EQ(cut.plugin->ParamValue(ParameterIndex::AirFreq), 12345.0);
    // The saved state held 5.0, so 3.0 shows that the default was taken.
    EXPECT_EQ(cut.plugin->ParamValue(ParameterIndex::LowPassSlope), 3.0);

    // Where the word behind them is no bypass word, the load reports failure
    // but keeps what it applied.
    testing::QuelmarInstance shortState;
    FakeStream head;
    // 36 bytes: behind Input's eight come four that are the low half of 33.3, which is what the
    // load meets where a bypass word could stand.
    head.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + 24 + 12);  // header, Input, half of Bleed
    EXPECT_EQ(shortState.component->setState(&head), kResultFalse);
    EXPECT_EQ(shortState.plugin->ParamValue(ParameterIndex::Input), -7.3);
    // Still 0: the half value was not applied.
    EXPECT_EQ(shortState.plugin->ParamValue(ParameterIndex::BleedReduction), 0.0);

    // Garbage of every length up to a little over a full state: defined
    // results, every value finite and in range.
    std::mt19937 rng(7);
    // Lengths 0, 3, 6 up to 258. Steps of three also end inside four- and eight-byte fields, 27
    // for example, and the fixed seed makes a failure repeatable.
    for (int n = 0; n < 260; n += 3) {
        // A new instance for each length, so values left by an earlier load cannot affect the
        // result.
        testing::QuelmarInstance g;
        FakeStream garbage;
        for (int i = 0; i < n; ++i) garbage.bytes.push_back(static_cast<std::uint8_t>(rng()));
        const tresult r = g.component->setState(&garbage);
        EXPECT_TRUE(r == kResultOk || r == kResultFalse);
        for (int i = 0; i < 24; ++i) {
            const fw::Param& param = *g.plugin->GetParam(i);
            ASSERT_TRUE(std::isfinite(param.Value()));
            ASSERT_GE(param.Value(), param.Min());
            ASSERT_LE(param.Value(), param.Max());
        }
    }
}

}  // namespace
}  // namespace morvelt
