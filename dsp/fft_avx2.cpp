// AVX2 path of the FFT's wide stages, compiled for AVX2 function by function
// and reached only after a run-time check (the build itself targets the
// x86-64 baseline). Eight butterflies of one group run per step, each lane
// doing exactly the scalar butterfly: multiplies and adds stay separate
// instructions, since a fused multiply-add would round differently.

#include "dsp/fft_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2")))

namespace morvelt::dsp::fftkernels {

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

QUELMAR_AVX2 void WideStagesAvx2(float* re, float* im, const float* stageCos, const float* stageSin,
                                 std::size_t n, std::size_t fromHalf) {
    for (std::size_t half = fromHalf; half < n; half *= 2) {
        const float* wrs = stageCos + half;
        const float* wis = stageSin + half;
        for (std::size_t start = 0; start < n; start += 2 * half) {
            float* rj = re + start;
            float* ij = im + start;
            float* rp = rj + half;
            float* ip = ij + half;
            for (std::size_t k = 0; k < half; k += 8) {
                const __m256 wr = _mm256_loadu_ps(wrs + k);
                const __m256 wi = _mm256_loadu_ps(wis + k);
                const __m256 jr = _mm256_loadu_ps(rj + k), ji = _mm256_loadu_ps(ij + k);
                const __m256 pr = _mm256_loadu_ps(rp + k), pi = _mm256_loadu_ps(ip + k);
                const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, pr), _mm256_mul_ps(wi, pi));
                const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, pi), _mm256_mul_ps(wi, pr));
                _mm256_storeu_ps(rp + k, _mm256_sub_ps(jr, tr));
                _mm256_storeu_ps(ip + k, _mm256_sub_ps(ji, ti));
                _mm256_storeu_ps(rj + k, _mm256_add_ps(jr, tr));
                _mm256_storeu_ps(ij + k, _mm256_add_ps(ji, ti));
            }
        }
    }
}

}  // namespace morvelt::dsp::fftkernels

#else

namespace morvelt::dsp::fftkernels {

bool Avx2Available() { return false; }

void WideStagesAvx2(float*, float*, const float*, const float*, std::size_t, std::size_t) {}

}  // namespace morvelt::dsp::fftkernels

#endif
