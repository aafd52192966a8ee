#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace morvelt::dsp {

// Iterative radix-2 complex FFT of a fixed power-of-two size N, single
// precision throughout (tables included), with real-input forward and
// real-output inverse transforms.
//
// Everything the transform needs lives inside the object: construction builds
// the tables once, and no call allocates or evaluates a trigonometric function.
// The forward transform is unscaled; InverseReal scales by 1/N.
//
// Calls on one object must not overlap: they share the work arrays, which hold
// the last call's intermediate data afterwards.
template <std::size_t N>
class Fft {
    static_assert(N >= 4 && (N & (N - 1)) == 0, "Fft size must be a power of two");

public:
    static constexpr std::size_t kSize = N;
    static constexpr std::size_t kBins = N / 2 + 1;

    Fft() {
        for (std::size_t i = 0; i < N; ++i) {
            bitReverse[i] = 0;
            re[i] = im[i] = 0.0f;
            spectrumRe[i] = spectrumIm[i] = 0.0f;
        }
        for (std::size_t k = 0; k < N / 2; ++k) cosTable[k] = sinTable[k] = 0.0f;

        unsigned bits = 0;
        while ((std::size_t{1} << bits) < N) ++bits;
        for (std::size_t i = 0; i < N; ++i) {
            std::uint64_t r = 0;
            for (unsigned j = 0; j < bits; ++j)
                if (i & (std::size_t{1} << j)) r |= std::uint64_t{1} << (bits - 1 - j);
            bitReverse[i] = r;
        }
        const float invN = 1.0f / static_cast<float>(N);
        for (std::size_t k = 0; k < N / 2; ++k) {
            const float theta = (static_cast<float>(k) * -6.2831855f) * invN;
            cosTable[k] = std::cos(theta);
            sinTable[k] = std::sin(theta);
        }
    }

    // In-place transform of re/im, which must hold the input in bit-reversed
    // order; the result is in natural order. inverse selects e^(+2 pi i k n/N).
    void Transform(bool inverse) {
        const float s = inverse ? -1.0f : 1.0f;
        for (std::size_t half = 1; half < N; half *= 2) {
            const std::size_t stride = N / (2 * half);
            for (std::size_t start = 0; start < N; start += 2 * half) {
                std::size_t k = 0;
                if (half >= 4) {
                    for (; k < half; k += 4) {
                        Butterfly(start + k, half, k * stride, s);
                        Butterfly(start + k + 1, half, (k + 1) * stride, s);
                        Butterfly(start + k + 2, half, (k + 2) * stride, s);
                        Butterfly(start + k + 3, half, (k + 3) * stride, s);
                    }
                } else {
                    for (; k < half; ++k) Butterfly(start + k, half, k * stride, s);
                }
            }
        }
    }

    // N real samples in; bins 0..N/2 of the unscaled forward transform out.
    void ForwardReal(const float* input, float* outRe, float* outIm) {
        for (std::size_t i = 0; i < N; ++i) {
            re[i] = input[bitReverse[i]];
            im[i] = 0.0f;
        }
        Transform(false);
        for (std::size_t k = 0; k <= N / 2; ++k) {
            outRe[k] = re[k];
            outIm[k] = im[k];
        }
    }

    // Bins 0..N/2 in (the upper half is their Hermitian mirror); N real samples
    // of the inverse transform, scaled by 1/N, out.
    void InverseReal(const float* inRe, const float* inIm, float* output) {
        for (std::size_t k = 0; k <= N / 2; ++k) {
            spectrumRe[k] = inRe[k];
            spectrumIm[k] = inIm[k];
        }
        for (std::size_t k = N / 2 + 1; k < N; ++k) {
            spectrumRe[k] = inRe[N - k];
            spectrumIm[k] = -inIm[N - k];
        }
        for (std::size_t i = 0; i < N; ++i) {
            re[i] = spectrumRe[bitReverse[i]];
            im[i] = spectrumIm[bitReverse[i]];
        }
        Transform(true);
        const float invN = 1.0f / static_cast<float>(N);
        for (std::size_t i = 0; i < N; ++i) output[i] = re[i] * invN;
    }

    std::uint64_t bitReverse[N];
    float cosTable[N / 2];
    float sinTable[N / 2];
    float re[N];
    float im[N];
    float spectrumRe[N];
    float spectrumIm[N];

private:
    void Butterfly(std::size_t j, std::size_t half, std::size_t twiddle, float s) {
        const std::size_t p = j + half;
        const float wr = cosTable[twiddle];
        const float wi = s * sinTable[twiddle];
        const float tr = wr * re[p] - wi * im[p];
        const float ti = wr * im[p] + wi * re[p];
        re[p] = re[j] - tr;
        im[p] = im[j] - ti;
        re[j] = re[j] + tr;
        im[j] = im[j] + ti;
    }
};

extern template class Fft<1024>;
extern template class Fft<2048>;

}  // namespace morvelt::dsp
