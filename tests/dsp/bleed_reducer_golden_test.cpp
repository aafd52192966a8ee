// Golden fingerprints of the de-bleed engine: fixed inputs through
// BleedReducer with a seeded model, every output sample's bits hashed with
// the final filters and recurrent state. The cases cover mono, stereo, a
// stereo pair analysed on its first channel, a channel joining mid-run, a
// reset, an amount moving every frame, non-finite and overflowing input, a
// model so deep that the filter design turns non-finite, and no model at all.

#include "band_gain_fixtures.h"
#include "support/golden_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace bandgain_fixtures;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Model { Random, TooDeep, None };

struct Case {
    const char* name;
    Model model;
    std::size_t channels;
    std::size_t summed;
    std::size_t frames;
    bool joinAndReset;   // one channel for 4000 frames, then two; a reset at 8000
    bool hostileInput;   // NaN, infinity and overflowing samples here and there
    std::uint64_t hash;
};

// The amount for frame i: full, then down to zero, held, then back up to 0.7.
float AmountAt(std::size_t i) {
    if (i < 3000) return 1.0f;
    if (i < 5000) return 1.0f - static_cast<float>(i - 3000) / 2000.0f;
    if (i < 6500) return 0.0f;
    return std::fmin(0.7f, static_cast<float>(i - 6500) / 3000.0f);
}

// A voice-like tone under noise, different per channel.
float InputAt(golden::Random& rng, std::size_t i, std::size_t c) {
    const double t = static_cast<double>(i) / 48000.0;
    const double tone = 0.3 * std::sin(2.0 * M_PI * (180.0 + 40.0 * static_cast<double>(c)) * t) *
                        (0.6 + 0.4 * std::sin(2.0 * M_PI * 2.0 * t));
    return static_cast<float>(tone) + 0.1f * rng.Uniform();
}

// How the frames reach the reducer: one ProcessFrame each, or ProcessBlock
// with blocks of a fixed or a random length (1 .. 300).
constexpr std::size_t kFrameByFrame = 0;
constexpr std::size_t kRandomLengths = ~std::size_t{0};

std::uint64_t Fingerprint(const Case& c, const Weights* model, std::size_t block = kFrameByFrame) {
    auto r = std::make_unique<BleedReducer>();
    r->InstallWeights(model);
    r->SetChannelCounts(c.joinAndReset ? 1 : c.channels, c.summed);
    golden::Random rng(77);
    golden::Random lengths(block);
    golden::Hash h;
    std::vector<float> in[2], out[2], amounts;
    for (std::size_t i = 0; i < c.frames;) {
        if (c.joinAndReset && i == 4000) r->SetChannelCounts(c.channels, c.summed);
        if (c.joinAndReset && i == 8000) r->Reset();
        std::size_t n = block == kFrameByFrame ? 1 : block == kRandomLengths ? 1 + lengths.Below(300) : block;
        n = std::min(n, c.frames - i);
        // Blocks end at the channel change and the reset.
        if (c.joinAndReset && i < 4000) n = std::min(n, 4000 - i);
        if (c.joinAndReset && i < 8000) n = std::min(n, 8000 - i);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            in[ch].resize(n);
            out[ch].assign(n, 0.0f);
        }
        amounts.resize(n);
        for (std::size_t t = 0; t < n; ++t) {
            const std::size_t f = i + t;
            for (std::size_t ch = 0; ch < 2; ++ch) in[ch][t] = InputAt(rng, f, ch);
            if (c.hostileInput) {
                if (f % 997 == 0) in[0][t] = kNaN;
                if (f % 1503 == 7) in[1][t] = -kInf;
                if (f >= 7000 && f < 7040) in[0][t] = 3.0e38f;  // the filter sums overflow
            }
            amounts[t] = AmountAt(f);
        }
        if (block == kFrameByFrame) {
            const float frameIn[2] = {in[0][0], in[1][0]};
            float frameOut[2] = {0.0f, 0.0f};
            r->SetAmount(amounts[0]);
            r->ProcessFrame(frameIn, frameOut);
            out[0][0] = frameOut[0];
            out[1][0] = frameOut[1];
        } else {
            const float* ins[2] = {in[0].data(), in[1].data()};
            float* outs[2] = {out[0].data(), out[1].data()};
            r->ProcessBlock(ins, outs, amounts.data(), n);
        }
        for (std::size_t t = 0; t < n; ++t)
            for (std::size_t ch = 0; ch < r->channelCount; ++ch) h.Add(out[ch][t]);
        i += n;
    }
    h.Add(r->currentFir, BleedReducer::kFirTaps);
    h.Add(r->previousFir, BleedReducer::kFirTaps);
    h.Add(r->hidden1, BleedReducer::kHidden);
    h.Add(r->hidden2, BleedReducer::kHidden);
    h.Add(r->hopCount);
    h.Add(r->crossfadePos);
    return h.Value();
}

TEST(BleedReducerGolden, EveryOutputBitIsUnchanged) {
    GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM();
    const std::unique_ptr<Weights> random = RandomWeights(9);
    // 10^(-2000/20) underflows to zero, so the log magnitude is -inf.
    const std::unique_ptr<Weights> tooDeep = RandomWeights(9, 1.0f, -2000.0f);
    const Case cases[] = {
        {"mono", Model::Random, 1, 1, 12000, false, false, 0x36b3e83d187e5b4cull},
        {"stereo", Model::Random, 2, 2, 12000, false, false, 0xff361c2591032409ull},
        {"stereo analysed on channel 0", Model::Random, 2, 1, 12000, false, false, 0x4aaa159443ef5004ull},
        {"channel joins, then reset", Model::Random, 2, 2, 12000, true, false, 0x331adb9732ecfaa6ull},
        {"hostile input, stereo", Model::Random, 2, 2, 12000, false, true, 0xd5d8420e0c6bafc6ull},
        {"hostile input, mono", Model::Random, 1, 1, 9000, false, true, 0x72cfe375b6495a46ull},
        {"non-finite filter design", Model::TooDeep, 2, 2, 6000, false, false, 0xbfa33f1c7f4cd252ull},
        {"no model", Model::None, 2, 2, 4000, false, true, 0x7798a7f591bebaa6ull},
    };
    for (const Case& c : cases) {
        const Weights* w = c.model == Model::Random ? random.get() : c.model == Model::TooDeep ? tooDeep.get() : nullptr;
        // Frame by frame, and in blocks whose runs between hops take every
        // path of the block processing (single frames, short runs, whole hops).
        for (std::size_t block : {kFrameByFrame, std::size_t{1}, std::size_t{7}, std::size_t{32}, std::size_t{517},
                                  kRandomLengths}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", blocks of " << block);
            EXPECT_EQ(golden::Hex(Fingerprint(c, w, block)), golden::Hex(c.hash));
        }
    }
}

TEST(BleedReducerGolden, NetworkStepsAreUnchanged) {
    GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM();
    // Ten consecutive steps, so the recurrent state carries; the features
    // span silence to loud bins.
    const std::unique_ptr<Weights> w = RandomWeights(31);
    auto r = std::make_unique<BleedReducer>();
    r->InstallWeights(w.get());
    golden::Random rng(5);
    golden::Hash h;
    std::vector<float> features(BleedReducer::kBins), gains(BleedReducer::kBins);
    for (int step = 0; step < 10; ++step) {
        for (float& f : features) f = 0.5f + 2.5f * rng.Uniform();
        ASSERT_TRUE(r->InferBandGains(features.data(), gains.data()));
        h.Add(gains.data(), gains.size());
    }
    h.Add(r->hidden1, BleedReducer::kHidden);
    h.Add(r->hidden2, BleedReducer::kHidden);
    EXPECT_EQ(golden::Hex(h.Value()), golden::Hex(0xd57ccb5ddf2a8a94ull));
}

}  // namespace
