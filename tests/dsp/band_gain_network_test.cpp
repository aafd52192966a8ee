#include "band_gain_fixtures.h"
#include "dsp/band_gain_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
// that the state carried between steps is checked too, on each path (its
// vector exp and tanh included). Weights at twice the usual scale drive the
// units well into their non-linear range.
TEST(BandGainNetwork, MatchesDoublePrecisionReference) {
    for (std::uint32_t seed : {3u, 4u}) {
        auto w = RandomWeights(seed, 2.0f);
        std::vector<std::vector<float>> cutsOf[2];
        for (BandGainKernel path : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
            if (!morvelt::dsp::BandGainKernelAvailable(path)) continue;
            auto r = MakeReducer(w.get());
            r->simdPath = path;
            ReferenceNetwork ref(*w);
            double worstGain = 0.0, worstRelative = 0.0, worstState = 0.0;
            for (int step = 0; step < 24; ++step) {
                const auto f = step == 5 ? std::vector<float>(kBins, -2.0f) : RandomFeatures(100 + step);
                std::vector<float> gains(kBins);
                ASSERT_TRUE(r->InferBandGains(f.data(), gains.data()));
                const auto expected = ref.Step(f);
                for (std::size_t i = 0; i < kBins; ++i) {
                    ASSERT_TRUE(gains[i] <= 0.0f && gains[i] >= w->gainFloorDb) << i;
                    const double error = std::abs(gains[i] - expected[i]);
                    worstGain = std::max(worstGain, error);
                    if (expected[i] != 0.0) worstRelative = std::max(worstRelative, error / std::abs(expected[i]));
                }
                for (std::size_t j = 0; j < kHidden; ++j) {
                    worstState = std::max(worstState, std::abs(r->hidden1[j] - ref.Hidden1()[j]));
                    worstState = std::max(worstState, std::abs(r->hidden2[j] - ref.Hidden2()[j]));
                }
                cutsOf[int(path)].push_back(gains);
            }
            std::printf("seed %u, path %d: cuts %.3g dB (%.3g relative), state %.3g\n", seed, int(path),
                        worstGain, worstRelative, worstState);
            // Measured over both seeds and paths: 9.0e-6 dB and 8.4e-7
            // relative in the cuts, 7.8e-7 in the state.
            EXPECT_LT(worstGain, 1.5e-5) << "seed " << seed << ", path " << int(path);
            EXPECT_LT(worstRelative, 1.2e-6) << "seed " << seed << ", path " << int(path);
            EXPECT_LT(worstState, 1.2e-6) << "seed " << seed << ", path " << int(path);
        }
        // The two paths against each other.
        if (cutsOf[1].empty()) continue;
        double worstPaths = 0.0;
        for (std::size_t step = 0; step < cutsOf[0].size(); ++step)
            for (std::size_t i = 0; i < kBins; ++i)
                worstPaths = std::max(worstPaths, double(std::abs(cutsOf[0][step][i] - cutsOf[1][step][i])));
        std::printf("seed %u: baseline against AVX2 cuts %.3g dB\n", seed, worstPaths);
        // Measured 7.6e-6 dB.
        EXPECT_LT(worstPaths, 1.2e-5) << "seed " << seed;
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

// The panel copy holds each row's values in place, zeros in the padding rows.
TEST(BandGainKernels, PanelsHoldEveryElementOnce) {
    for (const auto& [rows, cols] : {std::pair<std::size_t, std::size_t>{33, 5}, {64, 3}, {1, 1}}) {
        std::vector<float> w(rows * cols);
        for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<float>(i + 1);
        std::vector<float> p(morvelt::dsp::PanelFloats(rows, cols), -1.0f);
        morvelt::dsp::PackPanels(w.data(), rows, cols, p.data());
        double sum = 0.0;
        for (float v : p) sum += v;
        EXPECT_EQ(sum, 0.5 * double(w.size()) * double(w.size() + 1)) << rows << "x" << cols;
        EXPECT_EQ(p[morvelt::dsp::kPanelRows * (cols - 1) + 0], w[cols - 1]);  // row 0, last column
        if (rows > 1) EXPECT_EQ(p[1], w[cols]);                                 // row 1, column 0
    }
}

// Every kernel path gives the plain serial sum of each row, bit for bit: the
// panels only spread rows across lanes, each lane keeping its row's order of
// operations (bias first, columns ascending, products rounded before adding).
TEST(BandGainKernels, EveryPathGivesTheSerialSumOfEachRow) {
    std::mt19937 rng(8);
    std::normal_distribution<float> g(0.0f, 1.0f);
    auto random = [&](std::size_t n, float scale) {
        std::vector<float> v(n);
        for (float& x : v) x = g(rng) * scale;
        return v;
    };
    const std::pair<std::size_t, std::size_t> shapes[] = {
        {128, 513}, {513, 128}, {128, 128}, {256, 128},  // the network's
        {1, 1}, {7, 13}, {33, 5}, {41, 3}, {64, 8}, {96, 129}};
    for (const auto& [rows, cols] : shapes) {
        const auto w = random(rows * cols, 0.3f), u = random(rows * cols, 0.3f);
        auto b = random(morvelt::dsp::PanelRowsFor(rows), 1.0f);
        const auto x = random(cols, 2.0f), h = random(cols, 1.0f);
        std::vector<float> pw(morvelt::dsp::PanelFloats(rows, cols)), pu(pw.size());
        morvelt::dsp::PackPanels(w.data(), rows, cols, pw.data());
        morvelt::dsp::PackPanels(u.data(), rows, cols, pu.data());
        std::vector<float> dense(rows), gate(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            float a = b[r], c = b[r];
            for (std::size_t k = 0; k < cols; ++k) {
                a += w[r * cols + k] * x[k];
                const float wx = w[r * cols + k] * x[k], uh = u[r * cols + k] * h[k];
                c += wx + uh;
            }
            dense[r] = a;
            gate[r] = c;
        }
        for (BandGainKernel k : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
            if (!morvelt::dsp::BandGainKernelAvailable(k)) continue;
            std::vector<float> out(rows + 1, 99.0f);  // one past the end stays untouched
            morvelt::dsp::DensePanels(k, pw.data(), b.data(), rows, cols, x.data(), out.data());
            EXPECT_EQ(std::memcmp(dense.data(), out.data(), rows * 4), 0)
                << "dense " << rows << "x" << cols << ", kernel " << int(k);
            EXPECT_EQ(out[rows], 99.0f);
            morvelt::dsp::GatePanels(k, pw.data(), pu.data(), b.data(), rows, cols, x.data(),
                                     h.data(), out.data());
            EXPECT_EQ(std::memcmp(gate.data(), out.data(), rows * 4), 0)
                << "gate " << rows << "x" << cols << ", kernel " << int(k);
            EXPECT_EQ(out[rows], 99.0f);
        }
    }
}

// Bias first, then each term in ascending column order: rows whose terms
// cancel only in that order show it (64 rows, so the paired panels run too).
TEST(BandGainKernels, SumsRunFromTheBiasInAscendingOrder) {
    constexpr std::size_t rows = 64, cols = 4;
    std::vector<float> ones(morvelt::dsp::PanelFloats(rows, cols)), zeros(ones.size(), 0.0f);
    const std::vector<float> rowOnes(rows * cols, 1.0f);
    morvelt::dsp::PackPanels(rowOnes.data(), rows, cols, ones.data());
    // ((0 + 1e8) + 1) + -1e8 + 1 is 1 in float; pairwise or reversed sums give 0 or 2.
    const float x[cols] = {1e8f, 1.0f, -1e8f, 1.0f};
    const std::vector<float> zeroBias(rows, 0.0f), big(rows, 1e8f);
    // 1e8 + (-1e8 + 0) + 0.25 + 0.25 + 0.25 is 0.75; adding the bias last gives 0.
    const float xs[cols] = {-1e8f, 0.25f, 0.25f, 0.25f}, h[cols] = {0, 0, 0, 0};
    for (BandGainKernel k : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
        if (!morvelt::dsp::BandGainKernelAvailable(k)) continue;
        std::vector<float> out(rows);
        morvelt::dsp::DensePanels(k, ones.data(), zeroBias.data(), rows, cols, x, out.data());
        for (float v : out) EXPECT_EQ(v, 1.0f) << "dense, kernel " << int(k);
        morvelt::dsp::GatePanels(k, ones.data(), zeros.data(), big.data(), rows, cols, xs, h,
                                 out.data());
        for (float v : out) EXPECT_EQ(v, 0.75f) << "gate, kernel " << int(k);
    }
}

}  // namespace
