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

#include <cmath>
#include <string>

namespace {

using namespace morvelt::tools::bleedeval;

const std::string kSource = QUELMAR_SOURCE_DIR;

// A little below what the shipped model measured on this fixture at amount 1.0
// (models/README.md).
constexpr double kMinAttenuationDb = 4.5;  // measured 5.11 dB
constexpr double kMaxVoiceLossDb = 1.6;    // measured 1.12 dB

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
