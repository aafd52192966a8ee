// Golden fingerprints of the FFT: fixed inputs through ForwardReal,
// InverseReal and both directions of Transform at both sizes, every output
// bit hashed. The inputs cover noise, a wide range of magnitudes, signed
// zeros and impulses, and a frame so loud that the transform overflows into
// infinities and NaNs. Any change to the arithmetic or its order shows here.

#include "dsp/fft.h"

#include "support/golden_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using morvelt::dsp::Fft;

enum class Input { Noise, WideRange, Sparse, Loud };

template <std::size_t N>
std::vector<float> MakeInput(Input kind, std::uint64_t seed) {
    golden::Random rng(seed);
    std::vector<float> x(N, 0.0f);
    switch (kind) {
        case Input::Noise:
            for (float& v : x) v = rng.Uniform();
            break;
        case Input::WideRange:
            for (float& v : x) v = std::ldexp(rng.Uniform(), static_cast<int>(rng.Below(61)) - 30);
            break;
        case Input::Sparse:
            for (std::size_t i = 0; i < N; ++i) x[i] = (i % 3 == 0) ? -0.0f : 0.0f;
            for (int k = 0; k < 5; ++k) x[rng.Below(N)] = rng.Uniform();
            x[0] = 1.0f;
            break;
        case Input::Loud:
            for (float& v : x) v = 3.0e37f * (rng.Uniform() > 0.0f ? 1.0f : -0.75f);
            break;
    }
    return x;
}

template <std::size_t N>
std::uint64_t Fingerprint(Input kind, std::uint64_t seed, bool wideSimd) {
    auto fft = std::make_unique<Fft<N>>();
    fft->useAvx2 = fft->useAvx2 && wideSimd;
    const std::vector<float> x = MakeInput<N>(kind, seed);
    golden::Hash h;

    std::vector<float> re(N / 2 + 1), im(N / 2 + 1);
    fft->ForwardReal(x.data(), re.data(), im.data());
    h.Add(re.data(), re.size());
    h.Add(im.data(), im.size());

    // The inverse of that spectrum, and of one whose DC and Nyquist bins carry
    // imaginary parts.
    std::vector<float> y(N);
    fft->InverseReal(re.data(), im.data(), y.data());
    h.Add(y.data(), y.size());
    const std::vector<float> other = MakeInput<N>(kind, seed + 101);
    for (std::size_t k = 0; k <= N / 2; ++k) {
        re[k] = other[k];
        im[k] = other[N - 1 - k];
    }
    fft->InverseReal(re.data(), im.data(), y.data());
    h.Add(y.data(), y.size());

    // Complex transforms in both directions on complex input.
    for (bool inverse : {false, true}) {
        for (std::size_t i = 0; i < N; ++i) {
            fft->re[i] = x[i];
            fft->im[i] = other[i];
        }
        fft->Transform(inverse);
        h.Add(fft->re, N);
        h.Add(fft->im, N);
    }
    return h.Value();
}

struct Case {
    const char* name;
    Input kind;
    std::uint64_t seed;
    std::uint64_t hash1024;
    std::uint64_t hash2048;
};

TEST(FftGolden, EveryOutputBitIsUnchanged) {
    GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM();
    const Case cases[] = {
        {"noise", Input::Noise, 1, 0x7535921eb828a81dull, 0xdaee7777eb7e31e3ull},
        {"noise, other seed", Input::Noise, 2, 0xcde414f1ef0b5775ull, 0x7a878952bdf8424full},
        {"wide range", Input::WideRange, 3, 0x8673606f0d30666bull, 0xb663445284240a6cull},
        {"sparse with signed zeros", Input::Sparse, 4, 0xdbf9879c60f5f910ull, 0xe65a9cdfc0611a2dull},
        {"loud enough to overflow", Input::Loud, 5, 0x6847fb97f6bea939ull, 0x075e2f20b2d75cb5ull},
    };
    // Both the baseline path and, where the CPU has it, the AVX2 path.
    for (bool wideSimd : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (wideSimd ? ", AVX2 where available" : ", baseline"));
            EXPECT_EQ(golden::Hex(Fingerprint<1024>(c.kind, c.seed, wideSimd)), golden::Hex(c.hash1024)) << "N 1024";
            EXPECT_EQ(golden::Hex(Fingerprint<2048>(c.kind, c.seed, wideSimd)), golden::Hex(c.hash2048)) << "N 2048";
        }
    }
}

TEST(FftGolden, TheLoudFrameReallyOverflows) {
    // Otherwise the case above would not cover non-finite arithmetic.
    auto fft = std::make_unique<Fft<2048>>();
    const std::vector<float> x = MakeInput<2048>(Input::Loud, 5);
    std::vector<float> re(1025), im(1025);
    fft->ForwardReal(x.data(), re.data(), im.data());
    bool nonFinite = false;
    for (std::size_t k = 0; k < re.size(); ++k) nonFinite = nonFinite || !std::isfinite(re[k]) || !std::isfinite(im[k]);
    EXPECT_TRUE(nonFinite);
}

}  // namespace
