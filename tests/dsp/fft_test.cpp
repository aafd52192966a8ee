/*
 * Checks Fft at N = 1024 and N = 2048 against exact table values, spectra known in closed form, a
 * slow double-precision DFT and its own inverse. ForwardReal fills N/2 + 1 bins in the fixture's
 * re and im, and InverseReal turns such bins back into N samples. The last test works on the
 * transform's own re and im arrays and calls Transform directly. Random inputs use fixed seeds, so
 * runs repeat.
 */
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace {

using morvelt::dsp::Fft;

// Double-precision naive DFT of a real signal, bins 0..N/2.
std::vector<std::complex<double>> NaiveDft(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> acc = 0.0;
        for (std::size_t t = 0; t < n; ++t) {
            // The phase repeats every n steps, so k * t is reduced first to keep the angle within
            // one turn, where cos and sin lose no precision. With n = 1024, k = 512 and t = 3,
            // 1536 becomes 512 and the angle is -pi.
            const double a = -2.0 * M_PI * static_cast<double>((k * t) % n) / static_cast<double>(n);
            acc += static_cast<double>(x[t]) * std::complex<double>(std::cos(a), std::sin(a));
        }
        out[k] = acc;
    }
    return out;
}

template <typename T>
class FftTest : public ::testing::Test {
protected:
    std::unique_ptr<T> fft = std::make_unique<T>();
    static constexpr std::size_t N = T::kSize;
    // Parentheses matter: braces would build a vector holding one value instead of N/2 + 1 zeros.
    std::vector<float> re = std::vector<float>(N / 2 + 1);
    std::vector<float> im = std::vector<float>(N / 2 + 1);
};

using Sizes = ::testing::Types<Fft<1024>, Fft<2048>>;
TYPED_TEST_SUITE(FftTest, Sizes);

TYPED_TEST(FftTest, TablesFollowTheSinglePrecisionRecipe) {
    constexpr std::size_t N = TestFixture::N;
    const auto& f = *this->fft;
    // Reversing the ten index bits of N = 1024 moves bit 0 to bit 9, so 1 maps to 512, while an
    // index of all ones maps to itself.
    EXPECT_EQ(f.bitReverse[1], N / 2);
    EXPECT_EQ(f.bitReverse[N - 1], N - 1);
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(f.bitReverse[f.bitReverse[i]], i);
    for (std::size_t k = 0; k < N / 2; k += 37) {
        // Exact equality needs the same float operations in the same order. Only the product with
        // k rounds, because 1/N is a power of two.
        const float theta = (static_cast<float>(k) * -6.2831855f) * (1.0f / N);
        EXPECT_EQ(f.cosTable[k], std::cos(theta));
        EXPECT_EQ(f.sinTable[k], std::sin(theta));
    }
    EXPECT_EQ(f.sinTable[N / 4], -1.0f);  // -sin(pi/2)
}

TYPED_TEST(FftTest, ImpulseAndConstant) {
    constexpr std::size_t N = TestFixture::N;
    std::vector<float> x(N, 0.0f);
    x[0] = 1.0f;
    this->fft->ForwardReal(x.data(), this->re.data(), this->im.data());
    for (std::size_t k = 0; k <= N / 2; ++k) {
        EXPECT_EQ(this->re[k], 1.0f) << k;
        // Zero compares equal to negative zero here, so the sign is not checked.
        EXPECT_EQ(this->im[k], 0.0f) << k;
    }
    std::fill(x.begin(), x.end(), 1.0f);
    this->fft->ForwardReal(x.data(), this->re.data(), this->im.data());
    EXPECT_FLOAT_EQ(this->re[0], static_cast<float>(N));
    for (std::size_t k = 1; k <= N / 2; ++k) {
        EXPECT_NEAR(this->re[k], 0.0f, 1e-3f) << k;
        EXPECT_NEAR(this->im[k], 0.0f, 1e-3f) << k;
    }
}

TYPED_TEST(FftTest, SineOfWholeCyclesLandsInItsBin) {
    constexpr std::size_t N = TestFixture::N;
    // m stops short of N/2, where every sample of the sine would be zero.
    for (std::size_t m : {1u, 7u, 100u, static_cast<unsigned>(N / 2 - 1)}) {
        std::vector<float> x(N);
        for (std::size_t t = 0; t < N; ++t)
            x[t] = static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(m * t) / N));
        this->fft->ForwardReal(x.data(), this->re.data(), this->im.data());
        for (std::size_t k = 0; k <= N / 2; ++k) {
            // A real sine splits its energy between bins m and N - m, so the visible one has
            // magnitude N/2, 512 at N = 1024. Taking the magnitude leaves the phase unchecked.
            const float mag = std::hypot(this->re[k], this->im[k]);
            if (k == m)
                EXPECT_NEAR(mag, N / 2.0f, N * 1e-5f) << "m=" << m;
            else
                EXPECT_LT(mag, N * 1e-5f) << "m=" << m << " k=" << k;
        }
    }
}

TYPED_TEST(FftTest, MatchesDoublePrecisionDftOnNoise) {
    constexpr std::size_t N = TestFixture::N;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(N);
    for (auto& v : x) v = u(rng);
    this->fft->ForwardReal(x.data(), this->re.data(), this->im.data());
    const auto ref = NaiveDft(x);
    double err = 0.0, energy = 0.0;
    for (std::size_t k = 0; k <= N / 2; ++k) {
        // Errors are summed over the whole spectrum, so a bin that happens to be tiny cannot
        // dominate the relative error.
        err += std::norm(ref[k] - std::complex<double>(this->re[k], this->im[k]));
        energy += std::norm(ref[k]);
    }
    // Relative RMS error of a float radix-2 FFT grows like log2(N) * eps.
    EXPECT_LT(std::sqrt(err / energy), 2e-6);
}

TYPED_TEST(FftTest, InverseOfFlatSpectrumIsTheUnitImpulse) {
    constexpr std::size_t N = TestFixture::N;
    std::fill(this->re.begin(), this->re.end(), 1.0f);
    std::fill(this->im.begin(), this->im.end(), 0.0f);
    std::vector<float> y(N);
    this->fft->InverseReal(this->re.data(), this->im.data(), y.data());
    // N bins of 1 add up to N at sample 0, so a result of 1 pins the inverse's 1/N scaling.
    EXPECT_NEAR(y[0], 1.0f, 1e-6f);
    for (std::size_t i = 1; i < N; ++i) EXPECT_NEAR(y[i], 0.0f, 1e-6f) << i;
}

TYPED_TEST(FftTest, InverseIgnoresImaginaryPartsOfDcAndNyquist) {
    constexpr std::size_t N = TestFixture::N;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t k = 0; k <= N / 2; ++k) {
        this->re[k] = u(rng);
        this->im[k] = u(rng);
    }
    std::vector<float> withParts(N), without(N);
    this->fft->InverseReal(this->re.data(), this->im.data(), withParts.data());
    this->im[0] = 0.0f;
    this->im[N / 2] = 0.0f;
    // The same arrays are used again, so the comparison also relies on the first call leaving its
    // inputs unchanged.
    this->fft->InverseReal(this->re.data(), this->im.data(), without.data());
    for (std::size_t i = 0; i < N; ++i) EXPECT_NEAR(withParts[i], without[i], 1e-5f) << i;
}

TYPED_TEST(FftTest, RoundTripRestoresTheInput) {
    constexpr std::size_t N = TestFixture::N;
    std::mt19937 rng(7);
    std::normal_distribution<float> g(0.0f, 0.3f);
    std::vector<float> x(N), y(N);
    for (auto& v : x) v = g(rng);
    this->fft->ForwardReal(x.data(), this->re.data(), this->im.data());
    this->fft->InverseReal(this->re.data(), this->im.data(), y.data());
    for (std::size_t i = 0; i < N; ++i) EXPECT_NEAR(y[i], x[i], 1e-6f) << i;
}

TYPED_TEST(FftTest, InverseTransformIsConjugateOfForwardOnConjugatedInput) {
    constexpr std::size_t N = TestFixture::N;
    auto& f = *this->fft;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> xr(N), xi(N);
    for (std::size_t i = 0; i < N; ++i) {
        xr[i] = u(rng);
        xi[i] = u(rng);
    }
    for (std::size_t i = 0; i < N; ++i) {
        f.re[i] = xr[f.bitReverse[i]];
        f.im[i] = xi[f.bitReverse[i]];
    }
    f.Transform(false);
    // Transform overwrites re and im, so the forward result is copied before the second load.
    std::vector<float> fr(f.re, f.re + N), fi(f.im, f.im + N);
    for (std::size_t i = 0; i < N; ++i) {
        f.re[i] = xr[f.bitReverse[i]];
        f.im[i] = -xi[f.bitReverse[i]];
    }
    f.Transform(true);
    for (std::size_t k = 0; k < N; ++k) {
        // Conjugation only flips signs, which leaves rounding alone, so exact equality is
        // expected. It also requires both directions to apply the same scale.
        EXPECT_EQ(f.re[k], fr[k]) << k;
        EXPECT_EQ(f.im[k], -fi[k]) << k;
    }
}

}  // namespace
