// What the shipped de-bleed model does to a held-out mixture: four seconds of
// a voice and a drum kit that training never heard, at 0 dB input
// voice-to-bleed ratio, voice and bleed stored apart. The real BleedReducer
// runs as a shadow filter (mixture analysed and filtered on channel 0, the
// voice alone through the same filters on channel 1), and the figures must
// stay near what the evaluation measured when the model was shipped: a broken
// export, a feature mismatch between training and the reducer, or a bad
// retrain shows up here as lost attenuation or a damaged voice.

#include "bleed_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace morvelt::tools::bleedeval;

const std::string kSource = QUELMAR_SOURCE_DIR;

// A little below what the shipped model measured on this fixture at amount 1.0
// (models/README.md).
constexpr double kMinAttenuationDb = 11.3;  // measured 11.48 dB
constexpr double kMaxVoiceLossDb = 0.8;     // measured 0.78 dB

struct Fixture {
    Signal voice, bleed;
    std::unique_ptr<Weights> weights;
};

const Fixture& Mixture() {
    static const Fixture f = [] {
        Fixture x;
        std::string err;
        EXPECT_TRUE(ReadMono(kSource + "/tests/dsp/fixtures/bleed_mix_voice.wav", x.voice, &err)) << err;
        EXPECT_TRUE(ReadMono(kSource + "/tests/dsp/fixtures/bleed_mix_bleed.wav", x.bleed, &err)) << err;
        morvelt::dsp::bandgainio::Status s{};
        x.weights = LoadBlobFile(kSource + "/models/band_gain_bin.bin", &s);
        return x;
    }();
    return f;
}

Metrics RunAt(float amount) {
    const Fixture& f = Mixture();
    const Separated out = RunShadowReducer(*f.weights, amount, f.voice.samples, f.bleed.samples);
    return Measure(f.voice.samples, f.bleed.samples, out, static_cast<std::size_t>(f.voice.rate));
}

TEST(BleedQuality, FixtureIsTheHeldOutMixture) {
    const Fixture& f = Mixture();
    ASSERT_NE(f.weights, nullptr);
    EXPECT_EQ(f.voice.rate, 48000);
    EXPECT_EQ(f.bleed.rate, 48000);
    ASSERT_EQ(f.voice.samples.size(), f.bleed.samples.size());
    EXPECT_GE(f.voice.samples.size(), 4u * 48000u);
}

TEST(BleedQuality, FullAmountRemovesDrumBleedAndKeepsTheVoice) {
    ASSERT_NE(Mixture().weights, nullptr);
    const Metrics m = RunAt(1.0f);
    RecordProperty("bleed_attenuation_db", std::to_string(m.bleedAttenuationDb));
    RecordProperty("voice_loss_db", std::to_string(m.voiceLossDb));
    EXPECT_GE(m.bleedAttenuationDb, kMinAttenuationDb);
    EXPECT_LE(m.voiceLossDb, kMaxVoiceLossDb);
    EXPECT_GE(m.SirImprovementDb(), kMinAttenuationDb - kMaxVoiceLossDb);
}

TEST(BleedQuality, HalfAmountCutsLessAndHurtsTheVoiceLess) {
    ASSERT_NE(Mixture().weights, nullptr);
    const Metrics full = RunAt(1.0f);
    const Metrics half = RunAt(0.5f);
    EXPECT_GT(half.bleedAttenuationDb, 0.25 * full.bleedAttenuationDb);
    EXPECT_LT(half.bleedAttenuationDb, full.bleedAttenuationDb - 1.0);
    EXPECT_LE(half.voiceLossDb, full.voiceLossDb + 0.05);
}

// The evaluation's cut seam must be the reducer's own hop with only the
// source of the cuts swapped: fed the network's cuts (a second reducer's
// network step on the same features) it must give the very samples the
// reducer gives by itself, at both amounts.
class NetworkCutsAtAmount : public ::testing::TestWithParam<float> {};

TEST_P(NetworkCutsAtAmount, ReproduceTheReducerBitForBit) {
    const Fixture& f = Mixture();
    ASSERT_NE(f.weights, nullptr);
    {
        const float amount = GetParam();
        auto net = std::make_unique<morvelt::dsp::BleedReducer>();
        net->InstallWeights(f.weights.get());
        std::size_t hops = 0;
        const CutSource fromNetwork = [&](std::size_t hop, const morvelt::dsp::BleedReducer& r, float* cuts) {
            EXPECT_EQ(hop, hops++);
            ASSERT_TRUE(net->InferBandGains(r.features, cuts));
        };
        const Separated seam = RunShadowFilter(fromNetwork, f.weights->gainFloorDb, amount, f.voice.samples,
                                               f.bleed.samples);
        const Separated real = RunShadowReducer(*f.weights, amount, f.voice.samples, f.bleed.samples);
        EXPECT_EQ(hops, HopsFor(f.voice.samples.size()));
        ASSERT_EQ(seam.voice.size(), real.voice.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < real.voice.size(); ++i)
            differing += seam.voice[i] != real.voice[i] || seam.bleed[i] != real.bleed[i];
        EXPECT_EQ(differing, 0u) << "amount " << amount;
    }
}

INSTANTIATE_TEST_SUITE_P(ShadowFilterWithCuts, NetworkCutsAtAmount, ::testing::Values(1.0f, 0.5f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return info.param == 1.0f ? std::string("FullAmount") : std::string("HalfAmount");
                         });

// Cuts from outside go through the same scaling by the amount and clamping to
// the floor as the network's: a flat cut is a plain gain on voice and bleed.
struct FlatCutCase {
    float cutDb, amount;
    double expectDb;
};

class FlatCuts : public ::testing::TestWithParam<FlatCutCase> {};

TEST_P(FlatCuts, AreScaledByTheAmountAndClampedToTheFloor) {
    const Fixture& f = Mixture();
    {
        const FlatCutCase c = GetParam();
        const CutSource flat = [&](std::size_t, const morvelt::dsp::BleedReducer&, float* cuts) {
            std::fill(cuts, cuts + morvelt::dsp::BleedReducer::kBins, c.cutDb);
        };
        const Separated out = RunShadowFilter(flat, -40.0f, c.amount, f.voice.samples, f.bleed.samples);
        const Metrics m = Measure(f.voice.samples, f.bleed.samples, out, static_cast<std::size_t>(f.voice.rate));
        EXPECT_NEAR(m.bleedAttenuationDb, c.expectDb, 0.01) << c.cutDb << " dB at " << c.amount;
        EXPECT_NEAR(m.voiceLossDb, c.expectDb, 0.01) << c.cutDb << " dB at " << c.amount;
    }
}

// "Cut60DbAtHalfAmount".
std::string FlatCutName(const ::testing::TestParamInfo<FlatCutCase>& info) {
    const FlatCutCase& c = info.param;
    return "Cut" + std::to_string(static_cast<int>(-c.cutDb)) + "DbAt" + (c.amount == 1.0f ? "Full" : "Half") +
           "Amount";
}

INSTANTIATE_TEST_SUITE_P(ShadowFilterWithCuts, FlatCuts,
                         ::testing::Values(FlatCutCase{0.0f, 1.0f, 0.0}, FlatCutCase{-6.0f, 1.0f, 6.0},
                                           FlatCutCase{-20.0f, 0.5f, 10.0}, FlatCutCase{-60.0f, 1.0f, 40.0},
                                           FlatCutCase{-60.0f, 0.5f, 30.0}),
                         FlatCutName);

TEST(ShadowFilterWithCuts, HopCountFollowsTheReducer) {
    // The first hop runs before sample 1024, then one every 128 samples.
    for (const auto& [samples, hops] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 0}, {1024, 0}, {1025, 1}, {1152, 1}, {1153, 2}, {48000, 367}}) {
        EXPECT_EQ(HopsFor(samples), hops) << samples;
        std::size_t seen = 0;
        const CutSource count = [&](std::size_t, const morvelt::dsp::BleedReducer&, float* cuts) {
            ++seen;
            std::fill(cuts, cuts + morvelt::dsp::BleedReducer::kBins, 0.0f);
        };
        const std::vector<float> silence(samples, 0.0f);
        RunShadowFilter(count, -40.0f, 1.0f, silence, silence);
        EXPECT_EQ(seen, hops) << samples;
    }
}

TEST(BleedMetrics, KnownGainsGiveTheirDecibels) {
    // Voice halved (6.02 dB) and bleed to a tenth (20 dB) on a toy signal.
    std::vector<float> voice(8192), bleed(8192);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        voice[i] = std::sin(0.05f * static_cast<float>(i)) * (i < 6144 ? 1.0f : 0.0f);  // quiet tail
        bleed[i] = 0.5f * std::sin(0.31f * static_cast<float>(i));
    }
    Separated out{voice, bleed};
    for (auto& v : out.voice) v *= 0.5f;
    for (auto& b : out.bleed) b *= 0.1f;
    const Metrics m = Measure(voice, bleed, out, 1024);
    EXPECT_NEAR(m.voiceLossDb, 6.0206, 1e-3);
    EXPECT_NEAR(m.bleedAttenuationDb, 20.0, 1e-3);
    EXPECT_NEAR(m.SirImprovementDb(), 20.0 - 6.0206, 1e-3);
}

}  // namespace
