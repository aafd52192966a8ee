// The shipped band-gain model against the network it was trained as: a
// sequence of features (the reducer's own, from a held-out mixture) and the
// cuts PyTorch computed for them from a zero state, both written by the
// training pipeline's export. The C++ network step on the shipped blob must
// give the same cuts, bin for bin and frame for frame, so that a change of
// layout, gate order or bias placement on either side fails here.

#include "dsp/bandgainio.h"
#include "dsp/bleed_reducer.h"
#include "bleed_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using morvelt::dsp::BleedReducer;
using morvelt::tools::bleedeval::ReadMono;
using morvelt::tools::bleedeval::Signal;
namespace bandgainio = morvelt::dsp::bandgainio;

constexpr std::size_t kBins = BleedReducer::kBins;
constexpr std::size_t kParityFrames = 48;
constexpr float kToleranceDb = 1e-3f;

const std::string kSource = QUELMAR_SOURCE_DIR;

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> ReadFloats(const std::string& path) {
    const std::vector<char> bytes = ReadBytes(path);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

bandgainio::Status ReadShipped(std::vector<char>& blob, BleedReducer::Weights& w) {
    blob = ReadBytes(kSource + "/models/band_gain_bin.bin");
    return bandgainio::readMemory<1024, 128, 513, 128>(blob.data(), blob.size(), w);
}

TEST(ShippedBandGainModel, IsAValidBlobOfTheExactSizeWithAFortyDecibelFloor) {
    std::vector<char> blob;
    auto w = std::make_unique<BleedReducer::Weights>();
    ASSERT_EQ(ReadShipped(blob, *w), bandgainio::Status::Ok);
    EXPECT_EQ(blob.size(), 1320484u);
    EXPECT_EQ(w->gainFloorDb, -40.0f);
}

TEST(ShippedBandGainModel, CppNetworkReproducesTheTrainingFrameworkCutsOnEveryBin) {
    std::vector<char> blob;
    auto w = std::make_unique<BleedReducer::Weights>();
    ASSERT_EQ(ReadShipped(blob, *w), bandgainio::Status::Ok);
    const std::vector<float> features = ReadFloats(kSource + "/tests/dsp/fixtures/band_gain_parity_features.f32");
    const std::vector<float> expected = ReadFloats(kSource + "/tests/dsp/fixtures/band_gain_parity_gains.f32");
    ASSERT_EQ(features.size(), kParityFrames * kBins);
    ASSERT_EQ(expected.size(), kParityFrames * kBins);

    auto reducer = std::make_unique<BleedReducer>();
    reducer->InstallWeights(w.get());
    float gains[kBins];
    float worst = 0.0f;
    float deepest = 0.0f, shallowest = -40.0f;
    for (std::size_t t = 0; t < kParityFrames; ++t) {
        ASSERT_TRUE(reducer->InferBandGains(&features[t * kBins], gains));
        for (std::size_t k = 0; k < kBins; ++k) {
            const float want = expected[t * kBins + k];
            ASSERT_NEAR(gains[k], want, kToleranceDb) << "frame " << t << " bin " << k;
            worst = std::fmax(worst, std::fabs(gains[k] - want));
            deepest = std::fmin(deepest, want);
            shallowest = std::fmax(shallowest, want);
        }
    }
    // The fixture must exercise the model, not sit at one value.
    EXPECT_LT(deepest, -20.0f);
    EXPECT_GT(shallowest, -3.0f);
    RecordProperty("worst_difference_db", std::to_string(worst));
}

// The parity features are those of the CI mixture from half a second on, as
// the training pipeline computes them; the reducer's own hop must compute the
// same from the same samples, or the network runs on inputs it never saw.
TEST(ShippedBandGainModel, ReducerFeaturesAreTheTrainingFeatures) {
    Signal voice, bleed;
    std::string err;
    ASSERT_TRUE(ReadMono(kSource + "/tests/dsp/fixtures/bleed_mix_voice.wav", voice, &err)) << err;
    ASSERT_TRUE(ReadMono(kSource + "/tests/dsp/fixtures/bleed_mix_bleed.wav", bleed, &err)) << err;
    const std::vector<float> expected = ReadFloats(kSource + "/tests/dsp/fixtures/band_gain_parity_features.f32");
    ASSERT_EQ(expected.size(), kParityFrames * kBins);

    // No model: every hop still computes its features, then leaves the
    // filter at the unit impulse.
    auto reducer = std::make_unique<BleedReducer>();
    const std::size_t start = 24000;
    float worst = 0.0f;
    std::size_t frame = 0;
    for (std::size_t i = start; frame < kParityFrames && i < voice.samples.size(); ++i) {
        const float in = voice.samples[i] + bleed.samples[i];
        float out;
        const std::uint64_t hops = reducer->HopCount();
        reducer->ProcessFrame(&in, &out);
        if (reducer->HopCount() == hops) continue;
        for (std::size_t k = 0; k < kBins; ++k) {
            const float want = expected[frame * kBins + k];
            // 0.005 in feature units is 0.35 dB of bin power; bins more
            // than 80 dB below 1.0 in power are left to float rounding.
            if (want > -0.67f) {
                ASSERT_NEAR(reducer->features[k], want, 0.005f) << "frame " << frame << " bin " << k;
            }
            worst = std::fmax(worst, std::fabs(reducer->features[k] - want));
        }
        ++frame;
    }
    EXPECT_EQ(frame, kParityFrames);
    RecordProperty("worst_feature_difference", std::to_string(worst));
}

}  // namespace
