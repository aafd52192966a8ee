// AVX2 path of the array maths, reached only after a run-time check. SLEEF
// declares its AVX2 functions only where AVX2 is enabled, so this one file
// is compiled for AVX2 and FMA (dsp/CMakeLists.txt); it includes nothing
// that defines an inline function the baseline build also emits.

#include "dsp/vector_math.h"

// Without SLEEF (the Windows build) the baseline path does every value.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUELMAR_NO_SLEEF)

#include <immintrin.h>
#include <sleef.h>

#define QUELMAR_AVX2 __attribute__((target("avx2,fma")))

namespace morvelt::dsp::vmath::detail {

QUELMAR_AVX2 std::size_t TanhAvx2(float* v, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(v + i, Sleef_tanhf8_u10avx2(_mm256_loadu_ps(v + i)));
    return i;
}

QUELMAR_AVX2 std::size_t ScaledSigmoidAvx2(const float* in, float* out, std::size_t n, float scale) {
    const __m256 one = _mm256_set1_ps(1.0f), s = _mm256_set1_ps(scale), sign = _mm256_set1_ps(-0.0f);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = Sleef_expf8_u10avx2(_mm256_xor_ps(_mm256_loadu_ps(in + i), sign));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_div_ps(one, _mm256_add_ps(one, e)), s));
    }
    return i;
}

QUELMAR_AVX2 std::size_t Log10Avx2(const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, Sleef_log10f8_u10avx2(_mm256_loadu_ps(in + i)));
    return i;
}

QUELMAR_AVX2 std::size_t ExpAvx2(const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, Sleef_expf8_u10avx2(_mm256_loadu_ps(in + i)));
    return i;
}

std::size_t ComplexExpAvx2(const float* a, const float* b, float* re, float* im, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = Sleef_expf8_u10avx2(_mm256_loadu_ps(a + i));
        const Sleef___m256_2 sc = Sleef_sincosf8_u10avx2(_mm256_loadu_ps(b + i));
        _mm256_storeu_ps(re + i, _mm256_mul_ps(sc.y, e));
        _mm256_storeu_ps(im + i, _mm256_mul_ps(sc.x, e));
    }
    return i;
}

}  // namespace morvelt::dsp::vmath::detail

#else

namespace morvelt::dsp::vmath::detail {
std::size_t TanhAvx2(float*, std::size_t) { return 0; }
std::size_t ScaledSigmoidAvx2(const float*, float*, std::size_t, float) { return 0; }
std::size_t Log10Avx2(const float*, float*, std::size_t) { return 0; }
std::size_t ExpAvx2(const float*, float*, std::size_t) { return 0; }
std::size_t ComplexExpAvx2(const float*, const float*, float*, float*, std::size_t) { return 0; }
}  // namespace morvelt::dsp::vmath::detail

#endif
