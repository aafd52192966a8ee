// Golden fingerprints of the de-bleed engine: fixed inputs through
// BleedReducer with a seeded model, every output sample's bits hashed with
// the final filters and recurrent state. The cases cover mono, stereo, a
// stereo pair analysed on its first channel, a channel joining mid-run, a
// reset, an amount moving every frame, non-finite and overflowing input, a
// model so deep that the filter design turns non-finite, and no model at all.

#include "band_gain_fixtures.h"
#include "golden_hash.h"

#include <gtest/gtest.h>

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

std::uint64_t Fingerprint(const Case& c, const Weights* model) {
    auto r = std::make_unique<BleedReducer>();
    r->InstallWeights(model);
    r->SetChannelCounts(c.joinAndReset ? 1 : c.channels, c.summed);
    golden::Random rng(77);
    golden::Hash h;
    for (std::size_t i = 0; i < c.frames; ++i) {
        if (c.joinAndReset && i == 4000) r->SetChannelCounts(c.channels, c.summed);
        if (c.joinAndReset && i == 8000) r->Reset();
        float in[2], out[2] = {0.0f, 0.0f};
        for (std::size_t ch = 0; ch < 2; ++ch) in[ch] = InputAt(rng, i, ch);
        if (c.hostileInput) {
            if (i % 997 == 0) in[0] = kNaN;
            if (i % 1503 == 7) in[1] = -kInf;
            if (i >= 7000 && i < 7040) in[0] = 3.0e38f;  // the filter sums overflow
        }
        r->SetAmount(AmountAt(i));
        r->ProcessFrame(in, out);
        h.Add(out, r->channelCount);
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
    const std::unique_ptr<Weights> random = RandomWeights(9);
    // 10^(-2000/20) underflows to zero, so the log magnitude is -inf.
    const std::unique_ptr<Weights> tooDeep = RandomWeights(9, 1.0f, -2000.0f);
    const Case cases[] = {
        {"mono", Model::Random, 1, 1, 12000, false, false, 0x27603871843f5793ull},
        {"stereo", Model::Random, 2, 2, 12000, false, false, 0xb124b3748e3c6cdeull},
        {"stereo analysed on channel 0", Model::Random, 2, 1, 12000, false, false, 0xe9b6e275487c7d0full},
        {"channel joins, then reset", Model::Random, 2, 2, 12000, true, false, 0x2552b6a4f4affd3cull},
        {"hostile input, stereo", Model::Random, 2, 2, 12000, false, true, 0xfb7c98a5ca7748e0ull},
        {"hostile input, mono", Model::Random, 1, 1, 9000, false, true, 0x938bd8e6e889f3c7ull},
        {"non-finite filter design", Model::TooDeep, 2, 2, 6000, false, false, 0x7970419758b705b6ull},
        {"no model", Model::None, 2, 2, 4000, false, true, 0x7798a7f591bebaa6ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Weights* w = c.model == Model::Random ? random.get() : c.model == Model::TooDeep ? tooDeep.get() : nullptr;
        EXPECT_EQ(golden::Hex(Fingerprint(c, w)), golden::Hex(c.hash));
    }
}

TEST(BleedReducerGolden, NetworkStepsAreUnchanged) {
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
    EXPECT_EQ(golden::Hex(h.Value()), golden::Hex(0x33bed3153b18c068ull));
}

}  // namespace
