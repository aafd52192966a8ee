// The rest after exact digital silence: after a second of zeros at the input
// the instance goes back to its set-up state and skips the chain until a
// sample is not 0. So a sound renders the same whatever silence came before
// it (two bounces of one track are the same file), while a shorter silence,
// or anything that is not exactly 0, is processed as it always was.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/chain_fixture.h"

namespace morvelt {
namespace {

using testing::Channels;
using testing::ChainHarness;
using testing::Signal;
using P = ParameterIndex;

constexpr double kRate = 48000.0;
constexpr std::size_t kSecond = 48000;

// How the input reaches the instance: one signal fed to both inputs of a
// stereo instance gives the mono path; two different ones stereo.
enum class Wiring { Mono, MonoPath, Stereo, LeftOnly };

// A prepared instance with de-bleed at 100 % on a model that cuts unevenly,
// air and the rider on, and every other stage running too.
std::unique_ptr<ChainHarness> Instance(Wiring wiring, bool restEnabled = true) {
    auto h = std::make_unique<ChainHarness>(wiring == Wiring::Mono ? 1 : 2, 16384);
    h->InstallRandomModel(11);
    h->ActivateEveryStage();
    h->Set(P::BleedReduction, 100.0);
    h->Set(P::Air, 80.0);
    h->Set(P::RideStrength, 9.0);
    if (wiring == Wiring::LeftOnly) {
        h->plugin->leftChannelOnly.store(static_cast<std::int32_t>(InputMode::LeftChannelOnly));
    }
    h->plugin->PrepareProcessing();
    if (!restEnabled) {
        // The block routine as it was before it rested: every silence is
        // processed.
        h->plugin->inputSilence.holdFrames = std::numeric_limits<std::int64_t>::max();
        h->plugin->inputSilence.atRest = false;
    }
    return h;
}

Signal Voice(std::size_t n, std::uint32_t seed) {
    return testing::Add(testing::VoiceLike(0.4, n, seed), testing::DrumBleed(n, seed + 1));
}

Channels Wire(Wiring wiring, const Signal& left, std::uint32_t seed) {
    if (wiring == Wiring::Mono || wiring == Wiring::MonoPath) return {left};
    Signal right = left;
    const Signal noise = testing::WhiteNoise(0.01, left.size(), seed);
    for (std::size_t i = 0; i < right.size(); ++i) right[i] = 0.7 * right[i] + noise[i];
    return {left, right};
}

Channels Silence(Wiring wiring, std::size_t n) {
    return Channels(wiring == Wiring::Mono || wiring == Wiring::MonoPath ? 1 : 2, Signal(n, 0.0));
}

// Renders each piece in its own block size, one after another, and returns
// the output of the last piece.
struct Piece {
    Channels in;
    int block;
};
Channels RenderPieces(ChainHarness& h, const std::vector<Piece>& pieces) {
    Channels last;
    for (const Piece& p : pieces) last = h.Render(p.in, p.block);
    return last;
}

// Samples where two renders differ, and by how much at most.
struct Difference {
    std::size_t samples = 0;
    double largest = 0.0;
    std::size_t first = 0;
};
Difference Compare(const Channels& a, const Channels& b) {
    Difference d;
    for (std::size_t c = 0; c < a.size(); ++c) {
        for (std::size_t i = 0; i < a[c].size(); ++i) {
            if (a[c][i] != b[c][i]) {
                if (d.samples == 0) d.first = i;
                ++d.samples;
                d.largest = std::max(d.largest, std::fabs(a[c][i] - b[c][i]));
            }
        }
    }
    return d;
}

// One wiring of the instance and the block size its sound comes in.
struct WiringCase {
    const char* name;
    Wiring wiring;
    int audioBlock;
};
void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.name; }

class RestAfterSilenceWiring : public ::testing::TestWithParam<WiringCase> {};

TEST_P(RestAfterSilenceWiring, ASoundRendersTheSameWhateverSilenceCameBefore) {
    // The same two seconds of voice with drum bleed, after different sound,
    // different lengths of silence fed in different block sizes, or straight
    // after set-up. Without the rest, the lengths of silence alone make the
    // renders differ (the fixture shows the fault).
    const WiringCase& c = GetParam();
    const Channels audio = Wire(c.wiring, Voice(2 * kSecond, 5), 6);
    // Sound that ends inside a block, so the silence starts in a partly
    // silent block.
    const Channels leadA = Wire(c.wiring, Voice(kSecond + 77, 21), 22);
    const Channels leadB = Wire(c.wiring, testing::WhiteNoise(0.2, kSecond / 2 + 5, 31), 32);
    const auto render = [&](bool rest, const Channels& lead, double silenceSeconds, int silenceBlock) {
        auto h = Instance(c.wiring, rest);
        std::vector<Piece> pieces;
        if (!lead.empty()) pieces.push_back({lead, c.audioBlock});
        const auto silence = static_cast<std::size_t>(silenceSeconds * kRate);
        if (silence > 0) pieces.push_back({Silence(c.wiring, silence), silenceBlock});
        pieces.push_back({audio, c.audioBlock});
        return RenderPieces(*h, pieces);
    };
    const Channels reference = render(true, leadA, 1.5, c.audioBlock);
    EXPECT_GT(testing::RmsDb(reference[0]), -40.0);

    struct Variant {
        const char* name;
        const Channels* lead;
        double silenceSeconds;
        int silenceBlock;
    };
    const Channels none;
    for (const Variant& v : {Variant{"7 s of silence in blocks of 4096", &leadA, 7.0, 4096},
                             Variant{"7 s of silence in blocks of 31", &leadA, 7.0, 31},
                             Variant{"1.5 s of silence in one block", &leadA, 1.5, 72000},
                             Variant{"other sound, then 3 s of silence", &leadB, 3.0, 1000},
                             Variant{"set-up, then 2.5 s of silence", &none, 2.5, 256},
                             Variant{"straight after set-up", &none, 0.0, 1}}) {
        SCOPED_TRACE(v.name);
        const Difference d = Compare(reference, render(true, *v.lead, v.silenceSeconds, v.silenceBlock));
        EXPECT_EQ(d.samples, 0u) << "differing by up to " << d.largest;
    }

    const Difference without = Compare(render(false, leadA, 1.5, c.audioBlock),
                                       render(false, leadA, 3.0, 4096));
    EXPECT_GT(without.samples, 0u) << "without the rest the silence's length shows in the sound after it";
}

INSTANTIATE_TEST_SUITE_P(RestAfterSilence, RestAfterSilenceWiring,
                         ::testing::Values(WiringCase{"mono, blocks of 512", Wiring::Mono, 512},
                                           WiringCase{"mono path, blocks of 128", Wiring::MonoPath, 128},
                                           WiringCase{"stereo, blocks of 333", Wiring::Stereo, 333},
                                           WiringCase{"left channel only, blocks of 64", Wiring::LeftOnly, 64}),
                         [](const ::testing::TestParamInfo<WiringCase>& info) {
                             return testing::CaseName(info.param.name);
                         });

TEST(RestAfterSilence, WhatIsNotALongExactSilenceIsProcessedAsBefore) {
    // Each input once with the rest and once without it: every output sample
    // the same. Silences after sound shorter than the hold (one of them a
    // frame short of it, two others split by a single click), a silence
    // that is nearly but not exactly 0 (1e-30 every 0.25 s), and a left-only
    // instance whose right input plays on (it reaches the output through the
    // bypass fade). Each input starts with sound: silence straight after
    // set-up rests at once, there being no tail to wait for.
    const Signal voice = Voice(kSecond, 41);
    const auto join = [](std::vector<Signal> parts) {
        Signal out;
        for (const Signal& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Signal tiny(3 * kSecond, 0.0);
    for (std::size_t i = 0; i < tiny.size(); i += kSecond / 4) tiny[i] = 1e-30;
    Signal twoSilences(kSecond * 9 / 5, 0.0);
    twoSilences[kSecond * 9 / 10] = 0.25;
    struct Case {
        const char* name;
        Wiring wiring;
        Channels in;
        int block;
    };
    const Case cases[] = {
        {"0.2 s of silence", Wiring::Mono, {join({voice, Signal(kSecond / 5, 0.0), voice})}, 256},
        {"a frame less than the hold", Wiring::Stereo,
         Wire(Wiring::Stereo, join({voice, Signal(kSecond - 1, 0.0), voice}), 3), 100},
        {"two silences of 0.9 s, a click between", Wiring::MonoPath, {join({voice, twoSilences, voice})}, 1000},
        {"a sample every 0.25 s", Wiring::Mono, {join({voice, tiny, voice})}, 512},
        {"left only, the right input playing", Wiring::LeftOnly,
         {join({voice, Signal(2 * kSecond, 0.0), voice}), testing::WhiteNoise(0.05, 4 * kSecond, 9)}, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rest = Instance(c.wiring, true);
        auto before = Instance(c.wiring, false);
        const Difference d = Compare(rest->Render(c.in, c.block), before->Render(c.in, c.block));
        EXPECT_EQ(d.samples, 0u) << "differing by up to " << d.largest << " from frame " << d.first;
        EXPECT_FALSE(rest->plugin->inputSilence.atRest);
    }
}

TEST(RestAfterSilence, TheRestCutsOnlyTailsThatHaveDied) {
    // Every stage at its most resonant: steep filters at their limits, a
    // howl that engages notches, the rider's full strength. After the sound
    // stops, the chain's output over the last 0.1 s before the rest is far
    // below audibility (it falls under -110 dBFS within 0.1 s here); at
    // rest it is exact zeros.
    auto h = Instance(Wiring::Mono);
    h->Set(P::HighPassSlope, 5.0);
    h->Set(P::LowPassSlope, 5.0);
    h->Set(P::HighPass, 400.0);
    h->Set(P::LowPass, 6000.0);
    h->Set(P::RideStrength, 24.0);
    h->Set(P::Output, 12.0);
    Signal howl = Voice(2 * kSecond, 51);
    for (std::size_t i = 0; i < howl.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        howl[i] += std::fmin(0.5, 0.01 * std::exp(3.0 * t)) * std::sin(2.0 * M_PI * 2000.0 * t);
    }
    h->Render({howl}, 256);
    EXPECT_GT(h->plugin->readouts.activeNotchCount.load(), 0);
    const Channels tail = h->Render({Signal(kSecond + kSecond / 2, 0.0)}, 256);
    double lastTenth = 0.0;
    for (std::size_t i = kSecond - kSecond / 10; i < kSecond; ++i) lastTenth = std::max(lastTenth, std::fabs(tail[0][i]));
    EXPECT_LT(lastTenth, 1e-9) << "-180 dBFS";
    for (std::size_t i = kSecond + 256; i < tail[0].size(); ++i) ASSERT_EQ(tail[0][i], 0.0) << i;
    EXPECT_TRUE(h->plugin->inputSilence.atRest);
    // The readouts show rest, not the notches of before.
    const AudioReadoutValues r = h->plugin->readouts.Snapshot();
    EXPECT_EQ(r.activeNotchCount, 0);
    EXPECT_EQ(r.strongestNotchHz, 0.0f);
    EXPECT_EQ(r.inputLevelDb, -96.0f);
    EXPECT_EQ(r.bleedReductionMeter, 0.0f);
    EXPECT_EQ(r.notchDepthMeter, 0.0f);
    EXPECT_EQ(r.rideMeter, 0.5f);
}

TEST(RestAfterSilence, ParameterChangesDuringTheRestTakeEffect) {
    const Signal voice = Voice(kSecond, 61);
    const Signal silence(2 * kSecond, 0.0);
    struct Change {
        P p;
        double before;
        double during;
    };
    // Output, Input and Soft Bypass move over 20 ms ramps while sound plays;
    // changed at rest, the sound after it starts at the new values, as if
    // they had been changed before the silence.
    const auto changedAtRest = [&](P p, double before, double during) {
        auto h = Instance(Wiring::Mono);
        h->Set(p, before);
        h->Render({voice}, 128);
        h->Render({Signal(kSecond + kSecond / 2, 0.0)}, 128);
        EXPECT_TRUE(h->plugin->inputSilence.atRest);
        h->Set(p, during);
        h->Render({Signal(kSecond / 2, 0.0)}, 128);
        return h->Render({voice}, 128);
    };
    for (const Change& c : {Change{P::Output, 0.0, -12.0}, Change{P::Input, 0.0, 6.0},
                            Change{P::SoftBypass, 0.0, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << "parameter " << ToIndex(c.p) << " " << c.before << " -> " << c.during);
        const Channels after = changedAtRest(c.p, c.before, c.during);
        auto reference = Instance(Wiring::Mono);
        reference->Set(c.p, c.before);
        reference->Render({voice}, 128);
        reference->Set(c.p, c.during);
        reference->Render({silence}, 128);
        const Difference d = Compare(after, reference->Render({voice}, 128));
        EXPECT_EQ(d.samples, 0u) << "differing by up to " << d.largest;
    }
    // Soft Bypass switched on at rest: the sound comes out bypassed from its
    // first sample; switched off at rest: processed from its first sample.
    EXPECT_EQ(changedAtRest(P::SoftBypass, 0.0, 1.0)[0], voice);
    const Channels unbypassed = changedAtRest(P::SoftBypass, 1.0, 0.0);
    EXPECT_NE(unbypassed[0][0], voice[0]);
    EXPECT_GT(testing::RmsDb(unbypassed[0], 0, 960), -40.0);

    // A stage switched off at rest is idle from the first sound on.
    auto h = Instance(Wiring::Mono);
    h->Render({voice}, 128);
    h->Render({silence}, 128);
    h->Set(P::BleedReduction, 0.0);
    h->Set(P::Air, 0.0);
    h->Render({Signal(4096, 0.0)}, 128);
    h->Render({voice}, 128);
    EXPECT_TRUE(h->plugin->chain.stageIdle.bleedIdle);
    EXPECT_TRUE(h->plugin->chain.stageIdle.airIdle);
}

TEST(RestAfterSilence, DiagnosticStatusRowsGoOnAtRest) {
    // Logging on: the rest's blocks are captured like any others, so the
    // log's status rows keep coming every 0.1 s of audio.
    auto h = Instance(Wiring::Mono);
    h->plugin->loggingEnabled = true;
    h->Render({Voice(kSecond, 71)}, 480);
    h->Render({Signal(2 * kSecond, 0.0)}, 480);
    ASSERT_TRUE(h->plugin->inputSilence.atRest);
    const std::uint64_t before = h->plugin->capturedBlocks;
    h->Render({Signal(kSecond, 0.0)}, 480);
    EXPECT_EQ(h->plugin->capturedBlocks - before, 100u);
    h->plugin->loggingEnabled = false;
}

}  // namespace
}  // namespace morvelt
