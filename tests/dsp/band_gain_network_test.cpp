#include "band_gain_fixtures.h"
#include "dsp/band_gain_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

using namespace bandgain_fixtures;
using morvelt::dsp::BandGainKernel;

constexpr std::size_t kBins = BleedReducer::kBins;
constexpr std::size_t kHidden = BleedReducer::kHidden;

std::unique_ptr<BleedReducer> MakeReducer(const Weights* w) {
    auto r = std::make_unique<BleedReducer>();
    r->InstallWeights(w);
    return r;
}

TEST(BandGainNetwork, WithoutWeightsNothingIsWritten) {
    auto r = MakeReducer(nullptr);
    BleedReducer::FillHiddenState(r->hidden1, 0.25f);
    BleedReducer::FillHiddenState(r->hidden2, -0.5f);
    std::vector<float> gains(kBins, 7.0f);
    const auto f = RandomFeatures(1);
    EXPECT_FALSE(r->InferBandGains(f.data(), gains.data()));
    for (float g : gains) ASSERT_EQ(g, 7.0f);
    for (std::size_t j = 0; j < kHidden; ++j) {
        ASSERT_EQ(r->hidden1[j], 0.25f);
        ASSERT_EQ(r->hidden2[j], -0.5f);
    }
}

// All-zero coefficients: activations 0, gates 0.5, candidate 0, the state stays
// 0 and every bin asks for exactly half the floor, whatever the features.
TEST(BandGainNetwork, ZeroWeightsAskForHalfTheFloorExactly) {
    for (float floorDb : {-40.0f, -60.0f, -1.0f}) {
        auto w = bg::MakeZeroWeights(floorDb);
        auto r = MakeReducer(w.get());
        for (const auto& f : {RandomFeatures(2), std::vector<float>(kBins, -2.0f)}) {
            std::vector<float> gains(kBins);
            ASSERT_TRUE(r->InferBandGains(f.data(), gains.data()));
            for (float g : gains) ASSERT_EQ(g, 0.5f * floorDb);
            for (std::size_t j = 0; j < kHidden; ++j) {
                ASSERT_EQ(r->inputActivations[j], 0.0f);
                ASSERT_EQ(r->resetGate[j], 0.5f);
                ASSERT_EQ(r->updateGate[j], 0.5f);
                ASSERT_EQ(r->hidden1[j], 0.0f);
                ASSERT_EQ(r->hidden2[j], 0.0f);
            }
        }
    }
}

// Float network against the double-precision definition over many steps, so
// that the state carried between steps is checked too. Weights at twice the
// usual scale drive the units well into their non-linear range.
TEST(BandGainNetwork, MatchesDoublePrecisionReference) {
    for (std::uint32_t seed : {3u, 4u}) {
        auto w = RandomWeights(seed, 2.0f);
        auto r = MakeReducer(w.get());
        ReferenceNetwork ref(*w);
        double worstGain = 0.0, worstState = 0.0;
        for (int step = 0; step < 24; ++step) {
            const auto f = step == 5 ? std::vector<float>(kBins, -2.0f) : RandomFeatures(100 + step);
            std::vector<float> gains(kBins);
            ASSERT_TRUE(r->InferBandGains(f.data(), gains.data()));
            const auto expected = ref.Step(f);
            for (std::size_t i = 0; i < kBins; ++i) {
                ASSERT_TRUE(gains[i] <= 0.0f && gains[i] >= w->gainFloorDb) << i;
                worstGain = std::max(worstGain, std::abs(gains[i] - expected[i]));
            }
            for (std::size_t j = 0; j < kHidden; ++j) {
                worstState = std::max(worstState, std::abs(r->hidden1[j] - ref.Hidden1()[j]));
                worstState = std::max(worstState, std::abs(r->hidden2[j] - ref.Hidden2()[j]));
            }
        }
        // Single-precision sums of up to 513 terms: a few ulps of the unit range.
        EXPECT_LT(worstGain, 1e-4) << "seed " << seed;
        EXPECT_LT(worstState, 5e-6) << "seed " << seed;
    }
}

TEST(BandGainNetwork, StateCarriesOverAndResetRestartsIt) {
    auto w = RandomWeights(5);
    auto r = MakeReducer(w.get());
    const auto f = RandomFeatures(6);
    std::vector<float> first(kBins), second(kBins), again(kBins);
    ASSERT_TRUE(r->InferBandGains(f.data(), first.data()));
    ASSERT_TRUE(r->InferBandGains(f.data(), second.data()));
    EXPECT_NE(first, second);
    r->Reset();
    for (std::size_t j = 0; j < kHidden; ++j) ASSERT_EQ(r->hidden1[j] + r->hidden2[j], 0.0f);
    ASSERT_TRUE(r->InferBandGains(f.data(), again.data()));
    EXPECT_EQ(first, again);
}

// Every kernel path must give the scalar path's bits: the vector path only
// spreads rows across lanes, each lane keeping its row's order of operations.
TEST(BandGainKernels, VectorPathsMatchTheScalarPathBitForBit) {
    if (!morvelt::dsp::BandGainKernelAvailable(BandGainKernel::Avx2))
        GTEST_SKIP() << "no AVX2 on this CPU";
    std::mt19937 rng(8);
    std::normal_distribution<float> g(0.0f, 1.0f);
    auto random = [&](std::size_t n, float scale) {
        std::vector<float> v(n);
        for (float& x : v) x = g(rng) * scale;
        return v;
    };
    const std::pair<std::size_t, std::size_t> shapes[] = {
        {128, 513}, {513, 128}, {128, 128}, {256, 128}, {9, 128}, {41, 513},  // fixed widths
        {1, 1}, {7, 13}, {33, 5}, {41, 3}, {9, 8}, {40, 129}};                  // any width
    for (const auto& [rows, cols] : shapes) {
        const auto w = random(rows * cols, 0.3f), u = random(rows * cols, 0.3f);
        const auto b = random(rows, 1.0f), c = random(rows, 1.0f);
        const auto x = random(cols, 2.0f), h = random(cols, 1.0f);
        std::vector<float> scalar(rows), vector(rows);
        morvelt::dsp::DenseRows(BandGainKernel::Scalar, w.data(), b.data(), rows, cols, x.data(),
                                scalar.data());
        morvelt::dsp::DenseRows(BandGainKernel::Avx2, w.data(), b.data(), rows, cols, x.data(),
                                vector.data());
        EXPECT_EQ(std::memcmp(scalar.data(), vector.data(), rows * 4), 0)
            << "dense " << rows << "x" << cols;
        morvelt::dsp::GateRows(BandGainKernel::Scalar, w.data(), u.data(), b.data(), c.data(), rows,
                               cols, x.data(), h.data(), scalar.data());
        morvelt::dsp::GateRows(BandGainKernel::Avx2, w.data(), u.data(), b.data(), c.data(), rows,
                               cols, x.data(), h.data(), vector.data());
        EXPECT_EQ(std::memcmp(scalar.data(), vector.data(), rows * 4), 0)
            << "gate " << rows << "x" << cols;
    }
}

// Bias first, then each term in ascending column order: rows whose terms
// cancel only in that order show it (eight rows, so the vector path runs too).
TEST(BandGainKernels, SumsRunFromTheBiasInAscendingOrder) {
    constexpr std::size_t rows = 8, cols = 4;
    const std::vector<float> ones(rows * cols, 1.0f), zeros(rows * cols, 0.0f);
    // ((0 + 1e8) + 1) + -1e8 + 1 is 1 in float; pairwise or reversed sums give 0 or 2.
    const float x[cols] = {1e8f, 1.0f, -1e8f, 1.0f};
    const std::vector<float> zeroBias(rows, 0.0f), big(rows, 1e8f), minusBig(rows, -1e8f);
    // (1e8 + -1e8) + 0.25 + ... is 1; adding the biases last would lose the terms.
    const float quarter[cols] = {0.25f, 0.25f, 0.25f, 0.25f}, h[cols] = {0, 0, 0, 0};
    for (BandGainKernel k : {BandGainKernel::Scalar, BandGainKernel::Avx2}) {
        if (!morvelt::dsp::BandGainKernelAvailable(k)) continue;
        std::vector<float> out(rows);
        morvelt::dsp::DenseRows(k, ones.data(), zeroBias.data(), rows, cols, x, out.data());
        for (float v : out) EXPECT_EQ(v, 1.0f) << "dense, kernel " << int(k);
        morvelt::dsp::GateRows(k, ones.data(), zeros.data(), big.data(), minusBig.data(), rows,
                               cols, quarter, h, out.data());
        for (float v : out) EXPECT_EQ(v, 1.0f) << "gate, kernel " << int(k);
    }
}

}  // namespace
