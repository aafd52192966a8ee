/*
 * Supplies seeded test inputs and a slow, separate calculation of the answer. RandomWeights makes
 * a coefficient set and RandomFeatures one frame of kBins values. ReferenceNetwork takes the same
 * coefficients and turns each frame into one cut in dB per bin, through a tanh layer, two GRU
 * layers and a sigmoid output. Its hidden state carries over from step to step, so it must be
 * given the same frames in the same order as the network it is compared with.
 */
#pragma once

// Shared by the band-gain and bleed-reducer suites: coefficient sets, feature
// vectors, and a straightforward double-precision model of the network step.

#include "dsp/bleed_reducer.h"
#include "tools/bandgain/band_gain_blob_writer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bandgain_fixtures {

using morvelt::dsp::BleedReducer;
using Weights = morvelt::tools::bandgain::Weights;
namespace bg = morvelt::tools::bandgain;

inline std::unique_ptr<Weights> RandomWeights(std::uint32_t seed, float scale = 1.0f,
                                              float gainFloorDb = -40.0f) {
    auto w = bg::MakeZeroWeights(gainFloorDb);
    bg::FillRandom(*w, seed, scale);
    return w;
}

// Features in the range real spectra give: -2 (silence) up to about +3.
inline std::vector<float> RandomFeatures(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-2.0f, 3.0f);
    std::vector<float> f(BleedReducer::kBins);
    for (float& v : f) v = u(rng);
    return f;
}

// The network step written out in double precision, straight from its
// definition: reference for the float implementation's tolerance tests.
class ReferenceNetwork {
public:
    explicit ReferenceNetwork(const Weights& w) : w_(w), h1_(H, 0.0), h2_(H, 0.0) {}

    // Advances the state by one frame; f must hold at least B values, which is not checked.
    std::vector<double> Step(const std::vector<float>& f) {
        std::vector<double> a(H);
        for (std::size_t j = 0; j < H; ++j) {
            double s = w_.inputBias[j];
            for (std::size_t k = 0; k < B; ++k) s += double(w_.inputWeights[j][k]) * f[k];
            a[j] = std::tanh(s);
        }
        // The second layer reads h1_ as just updated, so swapping these calls would feed it the
        // previous frame's state.
        Gru(w_.layers[0], a, h1_);
        Gru(w_.layers[1], h1_, h2_);
        std::vector<double> g(B);
        for (std::size_t i = 0; i < B; ++i) {
            double s = w_.outputBias[i];
            for (std::size_t j = 0; j < H; ++j) s += double(w_.outputWeights[i][j]) * h2_[j];
            // The floor is negative, so the sigmoid picks a cut between 0 dB and the floor: s = 0
            // with a floor of -40 gives 0.5 * -40 = -20 dB.
            g[i] = Sigmoid(s) * w_.gainFloorDb;
        }
        return g;
    }

    const std::vector<double>& Hidden1() const { return h1_; }
    const std::vector<double>& Hidden2() const { return h2_; }

private:
    static constexpr std::size_t H = 128;
    static constexpr std::size_t B = 513;

    static double Sigmoid(double v) { return 1.0 / (1.0 + std::exp(-v)); }

    // Each weight matrix and bias stacks three blocks of H rows: reset gate from row 0, update
    // gate from 128, candidate from 256.
    static void Gru(const morvelt::dsp::GruLayerWeights<H>& l, const std::vector<double>& x,
                    std::vector<double>& h) {
        auto wx = [&](std::size_t row) {
            double s = 0.0;
            for (std::size_t k = 0; k < H; ++k) s += double(l.inputWeights[row][k]) * x[k];
            return s;
        };
        auto uh = [&](std::size_t row) {
            double s = 0.0;
            for (std::size_t k = 0; k < H; ++k) s += double(l.recurrentWeights[row][k]) * h[k];
            return s;
        };
        // The new state is built aside because uh reads all of h for every unit; writing h[j] in
        // place would feed unit j + 1 a mix of old and new.
        std::vector<double> next(H);
        for (std::size_t j = 0; j < H; ++j) {
            const double r = Sigmoid(double(l.inputBias[j]) + l.recurrentBias[j] + wx(j) + uh(j));
            const double z = Sigmoid(double(l.inputBias[H + j]) + l.recurrentBias[H + j] +
                                     wx(H + j) + uh(H + j));
            // The reset gate scales the finished recurrent sum, bias included, rather than h
            // before the product; the two give different results.
            const double n = std::tanh(double(l.inputBias[2 * H + j]) + wx(2 * H + j) +
                                       r * (double(l.recurrentBias[2 * H + j]) + uh(2 * H + j)));
            // z is the share of the old state kept: z = 0.75, n = 1 and h = 0 give 0.25.
            next[j] = (1.0 - z) * n + z * h[j];
        }
        h = next;
    }

    // Held by reference, so the coefficient set must outlive this object.
    const Weights& w_;
    std::vector<double> h1_, h2_;
};

}  // namespace bandgain_fixtures
