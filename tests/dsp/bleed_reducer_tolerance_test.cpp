// The de-bleed engine against double-precision references: the filter sums,
// the hop's features and log magnitudes, and the baseline path against the
// AVX2 path over a whole render. The bounds are the errors measured on this
// code (stated beside each) with a little room.

#include "band_gain_fixtures.h"
#include "dsp/bleed_reducer_fir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace bandgain_fixtures;
using morvelt::dsp::BandGainKernel;
namespace fir = morvelt::dsp::bleedfir;

bool HaveAvx2() { return morvelt::dsp::BandGainKernelAvailable(BandGainKernel::Avx2); }

// Each filter sum against the exact (double) sum, relative to the sum of the
// terms' magnitudes, the scale a float sum's rounding error is measured on;
// taps and samples span 2^-30 .. 2^40 with signed zeros among them. The
// stereo call gives each channel what the mono call gives it.
TEST(BleedFilterSums, WithinAFewUlpsOfTheExactSumOnEveryPath) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-30, 10);
    std::vector<float> prev(fir::kTaps), cur(fir::kTaps), line(2 * 4096);
    for (std::size_t k = 0; k < fir::kTaps; ++k) {
        prev[k] = k % 50 == 0 ? -0.0f : u(rng);
        cur[k] = std::ldexp(u(rng), e(rng));
    }
    for (float& v : line) v = std::ldexp(u(rng), e(rng) + 30);
    double worst[2] = {0.0, 0.0};
    for (std::size_t t = 0; t + fir::kTaps < 4096; t += 13) {
        const float* h[2] = {line.data() + t + fir::kTaps - 1, line.data() + 4096 + t + fir::kTaps - 1};
        for (BandGainKernel path : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
            if (path == BandGainKernel::Avx2 && !HaveAvx2()) continue;
            float o2[2], n2[2], o1, n1;
            auto run = path == BandGainKernel::Avx2 ? fir::FilterFrame : fir::FilterFrameBaseline;
            run(prev.data(), cur.data(), h, 2, o2, n2);
            for (std::size_t c = 0; c < 2; ++c) {
                run(prev.data(), cur.data(), h + c, 1, &o1, &n1);
                ASSERT_EQ(o1, o2[c]);
                ASSERT_EQ(n1, n2[c]);
                for (const auto& [taps, got] : {std::pair{&prev, o1}, std::pair{&cur, n1}}) {
                    double exact = 0.0, scale = 0.0;
                    for (std::size_t k = 0; k < fir::kTaps; ++k) {
                        const double term = double((*taps)[k]) * double(h[c][-static_cast<std::ptrdiff_t>(k)]);
                        exact += term;
                        scale += std::abs(term);
                    }
                    worst[int(path)] = std::max(worst[int(path)], std::abs(got - exact) / scale);
                }
            }
        }
    }
    std::printf("filter sums, worst error / sum of |terms|: baseline %.3g, AVX2 %.3g\n", worst[0], worst[1]);
    // Measured 2.6e-7 (baseline, 4 lanes) and 1.9e-7 (AVX2, 8 lanes): a few
    // float ulps of the terms' scale.
    EXPECT_LT(worst[0], 3.5e-7);
    EXPECT_LT(worst[1], 2.5e-7);
}

std::vector<float> Render(BleedReducer& r, std::size_t frames, float amount);

// The real-cepstrum design of the minimum-phase filter written out in double
// precision with plain DFTs: fold the real cepstrum of the log magnitude,
// exponentiate its spectrum, keep the first 512 samples of the inverse.
std::vector<double> DesignInDouble(const float* logMagnitude) {
    constexpr std::size_t N = BleedReducer::kFrameSize, B = BleedReducer::kBins;
    std::vector<double> cosTable(N), sinTable(N);
    for (std::size_t i = 0; i < N; ++i) {
        cosTable[i] = std::cos(2.0 * M_PI * double(i) / double(N));
        sinTable[i] = std::sin(2.0 * M_PI * double(i) / double(N));
    }
    std::vector<double> folded(N, 0.0);
    for (std::size_t n = 0; n <= N / 2; ++n) {
        double c = double(logMagnitude[0]) + double(logMagnitude[B - 1]) * (n % 2 == 0 ? 1.0 : -1.0);
        for (std::size_t k = 1; k < B - 1; ++k) c += 2.0 * double(logMagnitude[k]) * cosTable[k * n % N];
        c /= double(N);
        folded[n] = n == 0 || n == N / 2 ? c : 2.0 * c;
    }
    std::vector<double> re(B), im(B);
    for (std::size_t k = 0; k < B; ++k) {
        double fr = 0.0, fi = 0.0;
        for (std::size_t n = 0; n <= N / 2; ++n) {
            fr += folded[n] * cosTable[k * n % N];
            fi -= folded[n] * sinTable[k * n % N];
        }
        re[k] = std::exp(fr) * std::cos(fi);
        im[k] = std::exp(fr) * std::sin(fi);
    }
    std::vector<double> h(BleedReducer::kFirTaps);
    for (std::size_t n = 0; n < h.size(); ++n) {
        double v = re[0] + re[B - 1] * (n % 2 == 0 ? 1.0 : -1.0);
        for (std::size_t k = 1; k < B - 1; ++k)
            v += 2.0 * (re[k] * cosTable[k * n % N] - im[k] * sinTable[k * n % N]);
        h[n] = v / double(N);
    }
    return h;
}

// The float design (its FFTs and vector exp, sin and cos) against the double
// one, for the network's own cuts and for a deep smooth dip.
TEST(BleedDesign, MinimumPhaseFilterMatchesTheDoubleDesign) {
    const auto w = RandomWeights(9);
    for (BandGainKernel path : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
        if (path == BandGainKernel::Avx2 && !HaveAvx2()) continue;
        auto r = std::make_unique<BleedReducer>();
        r->InstallWeights(w.get());
        r->simdPath = path;
        double worst = 0.0;
        for (int target = 0; target < 2; ++target) {
            if (target == 0) {
                Render(*r, 3000, 1.0f);
            } else {
                for (std::size_t k = 0; k < BleedReducer::kBins; ++k)
                    r->logMagnitude[k] = float(-40.0 * std::exp(-std::pow((double(k) - 120.0) / 40.0, 2)) *
                                               std::log(10.0) / 20.0);
                r->MinimumPhaseFir();
            }
            const auto h = DesignInDouble(r->logMagnitude);
            double peak = 0.0, error = 0.0;
            for (std::size_t n = 0; n < h.size(); ++n) {
                peak = std::max(peak, std::abs(h[n]));
                error = std::max(error, std::abs(r->currentFir[n] - h[n]));
            }
            worst = std::max(worst, error / peak);
        }
        std::printf("path %d: design's worst tap error %.3g of the largest tap\n", int(path), worst);
        // Measured 2.0e-7 on both paths.
        EXPECT_LT(worst, 3e-7) << int(path);
    }
}

// A voice-like tone under noise on two channels through a reducer, in blocks.
std::vector<float> Render(BleedReducer& r, std::size_t frames, float amount) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    r.SetChannelCounts(2, 2);
    r.SetAmount(amount);
    std::vector<float> in[2], out[2], all;
    for (std::size_t i = 0; i < frames; i += 64) {
        const std::size_t n = std::min<std::size_t>(64, frames - i);
        for (std::size_t c = 0; c < 2; ++c) {
            in[c].resize(n);
            out[c].resize(n);
            for (std::size_t t = 0; t < n; ++t)
                in[c][t] = 0.3f * std::sin(0.0235f * float(i + t) * float(c + 1)) + 0.05f * u(rng);
        }
        const float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        r.ProcessBlock(ins, outs, nullptr, n);
        for (std::size_t t = 0; t < n; ++t) all.insert(all.end(), {out[0][t], out[1][t]});
    }
    return all;
}

// The hop's features are (log10(P + 1e-12) + 6) / 3 of the float power, and
// its log magnitudes the clamped, scaled cut in dB times ln(10) / 20.
TEST(BleedHopMaths, FeaturesAndLogMagnitudesMatchTheirDoubleDefinitions) {
    const auto w = RandomWeights(9);
    for (BandGainKernel path : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
        if (path == BandGainKernel::Avx2 && !HaveAvx2()) continue;
        for (float amount : {1.0f, 0.7f}) {
            auto r = std::make_unique<BleedReducer>();
            r->InstallWeights(w.get());
            r->simdPath = path;
            double worstFeature = 0.0, worstLog = 0.0;
            for (std::size_t frames : {1100u, 2000u, 5000u}) {
                r->Reset();
                Render(*r, frames, amount);
                for (std::size_t k = 0; k < BleedReducer::kBins; ++k) {
                    const double f = (std::log10(double(r->power[k]) + double(1e-12f)) + 6.0) / 3.0;
                    worstFeature = std::max(worstFeature, std::abs(r->features[k] - f));
                    const double scaled = double(r->gainsDb[k] * amount);
                    const double cut = std::max(double(w->gainFloorDb), scaled);
                    const double exact = cut * std::log(10.0) / 20.0;
                    if (exact != 0.0)
                        worstLog = std::max(worstLog, std::abs(r->logMagnitude[k] - exact) / std::abs(exact));
                }
            }
            std::printf("path %d, amount %.1f: features %.3g absolute, log magnitudes %.3g relative\n", int(path),
                        amount, worstFeature, worstLog);
            // Measured on both paths: features 1.6e-7 absolute (range -2 .. 3),
            // log magnitudes 5.7e-8 relative (one rounding of the product).
            EXPECT_LT(worstFeature, 2.5e-7) << int(path);
            EXPECT_LT(worstLog, 8e-8) << int(path);
        }
    }
}

// The paths may differ in the last bits (vector maths, lane splits of the
// filter sums); over a whole render those differences stay at the float
// noise floor of the output, and each path renders the same bits twice.
TEST(BleedPaths, BaselineAndAvx2RendersDifferOnlyInTheLastBits) {
    if (!HaveAvx2()) GTEST_SKIP() << "no AVX2 on this CPU";
    const auto w = RandomWeights(9);
    std::vector<float> outs[2];
    for (BandGainKernel path : {BandGainKernel::Sse2, BandGainKernel::Avx2}) {
        auto r = std::make_unique<BleedReducer>();
        r->InstallWeights(w.get());
        r->simdPath = path;
        outs[int(path)] = Render(*r, 24000, 1.0f);
        r->Reset();
        EXPECT_EQ(Render(*r, 24000, 1.0f), outs[int(path)]) << "path " << int(path) << " twice";
    }
    double worst = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < outs[0].size(); ++i) {
        worst = std::max(worst, double(std::abs(outs[0][i] - outs[1][i])));
        peak = std::max(peak, double(std::abs(outs[1][i])));
    }
    std::printf("baseline against AVX2: worst sample difference %.3g at peak %.3g (%.3g of peak)\n", worst, peak,
                worst / peak);
    // Measured 1.1e-7 of the peak, though the recurrent state carries each
    // step's last-bit differences into the next.
    EXPECT_LT(worst / peak, 3e-7);
}

}  // namespace
