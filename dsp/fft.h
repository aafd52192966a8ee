#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/fft_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvelt::dsp {

// Iterative radix-2 complex FFT of a fixed power-of-two size N, single
// precision throughout (tables included), with real-input forward and
// real-output inverse transforms.
//
// Everything the transform needs lives inside the object: construction builds
// the tables once, and no call allocates or evaluates a trigonometric function.
// The forward transform is unscaled; InverseReal scales by 1/N.
//
// The butterflies of one stage are independent of each other, so they run
// several at once in SIMD lanes. Each lane performs exactly the scalar
// butterfly, operation for operation (no fused multiply-add, no reordering),
// so every path gives the same bits. For that the twiddles are also kept per
// stage: stageCos[half + k] = cosTable[k N / (2 half)] and likewise for the
// sine, once as it is (forward) and once negated (inverse; a negation is what
// multiplying by -1 gives, bit for bit), so that a stage reads its twiddles
// contiguously.
//
// Calls on one object must not overlap: they share the work arrays, which hold
// the last call's intermediate data afterwards.
template <std::size_t N>
class Fft {
    static_assert(N >= 8 && (N & (N - 1)) == 0, "Fft size must be a power of two of at least 8");

public:
    static constexpr std::size_t kSize = N;
    static constexpr std::size_t kBins = N / 2 + 1;

    Fft() {
        for (std::size_t i = 0; i < N; ++i) {
            bitReverse[i] = 0;
            re[i] = im[i] = 0.0f;
            spectrumRe[i] = spectrumIm[i] = 0.0f;
            stageCos[i] = stageSinForward[i] = stageSinInverse[i] = 0.0f;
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
        for (std::size_t half = 1; half < N; half *= 2) {
            const std::size_t stride = N / (2 * half);
            for (std::size_t k = 0; k < half; ++k) {
                stageCos[half + k] = cosTable[k * stride];
                stageSinForward[half + k] = sinTable[k * stride];
                stageSinInverse[half + k] = -sinTable[k * stride];
            }
        }
        useAvx2 = fftkernels::Avx2Available();
    }

    // In-place transform of re/im, which must hold the input in bit-reversed
    // order; the result is in natural order. inverse selects e^(+2 pi i k n/N).
    void Transform(bool inverse) {
        const float* wi = inverse ? stageSinInverse : stageSinForward;
#if defined(__SSE2__)
        FirstThreeStages(wi, [this](std::size_t i, __m128& r0, __m128& r1, __m128& i0, __m128& i1) {
            r0 = _mm_loadu_ps(re + i);
            r1 = _mm_loadu_ps(re + i + 4);
            i0 = _mm_loadu_ps(im + i);
            i1 = _mm_loadu_ps(im + i + 4);
        });
        WideStages(wi);
#else
        for (std::size_t half = 1; half < N; half *= 2)
            for (std::size_t start = 0; start < N; start += 2 * half)
                for (std::size_t k = 0; k < half; ++k) Butterfly(start + k, half, stageCos[half + k], wi[half + k]);
#endif
    }

    // N real samples in; bins 0..N/2 of the unscaled forward transform out.
    void ForwardReal(const float* input, float* outRe, float* outIm) {
#if defined(__SSE2__)
        // The bit-reversed loading feeds the first stages directly.
        const std::uint64_t* br = bitReverse;
        FirstThreeStages(stageSinForward, [input, br](std::size_t i, __m128& r0, __m128& r1, __m128& i0, __m128& i1) {
            r0 = _mm_setr_ps(input[br[i]], input[br[i + 1]], input[br[i + 2]], input[br[i + 3]]);
            r1 = _mm_setr_ps(input[br[i + 4]], input[br[i + 5]], input[br[i + 6]], input[br[i + 7]]);
            i0 = i1 = _mm_setzero_ps();
        });
        WideStages(stageSinForward);
#else
        for (std::size_t i = 0; i < N; ++i) {
            re[i] = input[bitReverse[i]];
            im[i] = 0.0f;
        }
        Transform(false);
#endif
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
#if defined(__SSE2__)
        const std::uint64_t* br = bitReverse;
        const float* sr = spectrumRe;
        const float* si = spectrumIm;
        FirstThreeStages(stageSinInverse, [sr, si, br](std::size_t i, __m128& r0, __m128& r1, __m128& i0, __m128& i1) {
            r0 = _mm_setr_ps(sr[br[i]], sr[br[i + 1]], sr[br[i + 2]], sr[br[i + 3]]);
            r1 = _mm_setr_ps(sr[br[i + 4]], sr[br[i + 5]], sr[br[i + 6]], sr[br[i + 7]]);
            i0 = _mm_setr_ps(si[br[i]], si[br[i + 1]], si[br[i + 2]], si[br[i + 3]]);
            i1 = _mm_setr_ps(si[br[i + 4]], si[br[i + 5]], si[br[i + 6]], si[br[i + 7]]);
        });
        WideStages(stageSinInverse);
#else
        for (std::size_t i = 0; i < N; ++i) {
            re[i] = spectrumRe[bitReverse[i]];
            im[i] = spectrumIm[bitReverse[i]];
        }
        Transform(true);
#endif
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
    // Per-stage twiddles: entries half .. 2 half - 1 belong to the stage of
    // that butterfly distance (entry 0 is unused).
    float stageCos[N];
    float stageSinForward[N];
    float stageSinInverse[N];
    // Whether the wide stages take the AVX2 path (decided once, at construction).
    bool useAvx2 = false;

private:
    void Butterfly(std::size_t j, std::size_t half, float wr, float wi) {
        const std::size_t p = j + half;
        const float tr = wr * re[p] - wi * im[p];
        const float ti = wr * im[p] + wi * re[p];
        re[p] = re[j] - tr;
        im[p] = im[j] - ti;
        re[j] = re[j] + tr;
        im[j] = im[j] + ti;
    }

#if defined(__SSE2__)
    // One butterfly per lane: j-side (jr, ji), p-side (pr, pi), twiddle (wr, wi).
    static void ButterflyLanes(__m128& jr, __m128& ji, __m128& pr, __m128& pi, __m128 wr, __m128 wi) {
        const __m128 tr = _mm_sub_ps(_mm_mul_ps(wr, pr), _mm_mul_ps(wi, pi));
        const __m128 ti = _mm_add_ps(_mm_mul_ps(wr, pi), _mm_mul_ps(wi, pr));
        pr = _mm_sub_ps(jr, tr);
        pi = _mm_sub_ps(ji, ti);
        jr = _mm_add_ps(jr, tr);
        ji = _mm_add_ps(ji, ti);
    }

    // Distances 1, 2 and 4, where a group fits in eight values: each run of
    // eight values goes through all three stages in registers, sorted into a
    // j-side and a p-side register for each. `load(i, r0, r1, i0, i1)` fetches
    // re[i..i+7] and im[i..i+7] of the stage-0 data (already in bit-reversed
    // order) into two registers each.
    template <typename Load>
    void FirstThreeStages(const float* wi, Load&& load) {
        const __m128 wr1 = _mm_set1_ps(stageCos[1]);
        const __m128 wi1 = _mm_set1_ps(wi[1]);
        const __m128 wr2 = _mm_setr_ps(stageCos[2], stageCos[3], stageCos[2], stageCos[3]);
        const __m128 wi2 = _mm_setr_ps(wi[2], wi[3], wi[2], wi[3]);
        const __m128 wr4 = _mm_loadu_ps(stageCos + 4);
        const __m128 wi4 = _mm_loadu_ps(wi + 4);
        for (std::size_t i = 0; i < N; i += 8) {
            __m128 r0, r1, i0, i1;
            load(i, r0, r1, i0, i1);
            // Distance 1: pairs (0,1), (2,3), ...
            __m128 jr = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 pr = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 ji = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 pi = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 1, 3, 1));
            ButterflyLanes(jr, ji, pr, pi, wr1, wi1);
            r0 = _mm_unpacklo_ps(jr, pr);
            r1 = _mm_unpackhi_ps(jr, pr);
            i0 = _mm_unpacklo_ps(ji, pi);
            i1 = _mm_unpackhi_ps(ji, pi);
            // Distance 2: (0,2), (1,3), (4,6), (5,7).
            jr = _mm_movelh_ps(r0, r1);
            pr = _mm_movehl_ps(r1, r0);
            ji = _mm_movelh_ps(i0, i1);
            pi = _mm_movehl_ps(i1, i0);
            ButterflyLanes(jr, ji, pr, pi, wr2, wi2);
            r0 = _mm_movelh_ps(jr, pr);
            r1 = _mm_movehl_ps(pr, jr);
            i0 = _mm_movelh_ps(ji, pi);
            i1 = _mm_movehl_ps(pi, ji);
            // Distance 4: (0,4) .. (3,7), already split as j-side and p-side.
            ButterflyLanes(r0, i0, r1, i1, wr4, wi4);
            _mm_storeu_ps(re + i, r0);
            _mm_storeu_ps(re + i + 4, r1);
            _mm_storeu_ps(im + i, i0);
            _mm_storeu_ps(im + i + 4, i1);
        }
    }

    // The stages from distance 8 on.
    void WideStages(const float* wi) {
        if (useAvx2) {
            fftkernels::WideStagesAvx2(re, im, stageCos, wi, N, 8);
            return;
        }
        for (std::size_t half = 8; half < N; half *= 2) StageSse2(half, wi);
    }

    // A stage of distance 8 or more: four neighbouring butterflies of a group
    // per step, their twiddles contiguous in the stage's table.
    void StageSse2(std::size_t half, const float* wi) {
        const float* wrs = stageCos + half;
        const float* wis = wi + half;
        for (std::size_t start = 0; start < N; start += 2 * half) {
            float* rj = re + start;
            float* ij = im + start;
            float* rp = rj + half;
            float* ip = ij + half;
            for (std::size_t k = 0; k < half; k += 4) {
                __m128 jr = _mm_loadu_ps(rj + k), ji = _mm_loadu_ps(ij + k);
                __m128 pr = _mm_loadu_ps(rp + k), pi = _mm_loadu_ps(ip + k);
                ButterflyLanes(jr, ji, pr, pi, _mm_loadu_ps(wrs + k), _mm_loadu_ps(wis + k));
                _mm_storeu_ps(rj + k, jr);
                _mm_storeu_ps(ij + k, ji);
                _mm_storeu_ps(rp + k, pr);
                _mm_storeu_ps(ip + k, pi);
            }
        }
    }
#endif
};

extern template class Fft<1024>;
extern template class Fft<2048>;

}  // namespace morvelt::dsp
