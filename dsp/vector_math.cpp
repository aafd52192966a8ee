/*
 * Applies tanh, a scaled logistic curve, log10, exp and a complex exponential to whole float
 * arrays. Each function first lets an AVX2 kernel take the front of the array if the caller's path
 * asks for it and the kernel is available; the count it returns is where the remaining work
 * starts. That remainder runs through SLEEF in groups of four, or through a scalar
 * standard-library loop when SSE2 is absent or QUELMAR_NO_SLEEF is defined. No state is kept
 * between calls.
 */
#include "dsp/vector_math.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)
#include <emmintrin.h>
#include <sleef.h>
#endif

namespace morvelt::dsp::vmath {

namespace {

bool UseAvx2(BandGainKernel path) {
    return path == BandGainKernel::Avx2 && BandGainKernelAvailable(path);
}

#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)

// f over every value in groups of four; the last partial group through a
// padded copy (its padding lanes hold 1, in every function's domain).
template <typename F>
void Map4(const float* in, float* out, std::size_t n, F f) {
    // Each group is loaded before it is stored, so in and out may be the same array, as Tanh
    // relies on.
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, f(_mm_loadu_ps(in + i)));
    // With n = 10, two groups cover 0..7 and two values remain; loading or storing four directly
    // would run past the end of the arrays.
    if (i < n) {
        float pad[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::copy(in + i, in + n, pad);
        _mm_storeu_ps(pad, f(_mm_loadu_ps(pad)));
        std::copy(pad, pad + (n - i), out + i);
    }
}

#endif

}  // namespace

void Tanh(BandGainKernel path, float* v, std::size_t n) {
    const std::size_t done = UseAvx2(path) ? detail::TanhAvx2(v, n) : 0;
#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)
    Map4(v + done, v + done, n - done, [](__m128 x) { return Sleef_tanhf4_u10sse2(x); });
#else
    for (std::size_t i = done; i < n; ++i) v[i] = std::tanh(v[i]);
#endif
}

void ScaledSigmoid(BandGainKernel path, const float* in, float* out, std::size_t n, float scale) {
    const std::size_t done = UseAvx2(path) ? detail::ScaledSigmoidAvx2(in, out, n, scale) : 0;
#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)
    const __m128 one = _mm_set1_ps(1.0f), s = _mm_set1_ps(scale), sign = _mm_set1_ps(-0.0f);
    Map4(in + done, out + done, n - done, [&](__m128 x) {
        // -0.0f has only the sign bit set, so the xor negates x. An input of 0 gives e = 1 and
        // thus scale / 2; a very negative one makes e infinite and the result 0.
        const __m128 e = Sleef_expf4_u10sse2(_mm_xor_ps(x, sign));
        return _mm_mul_ps(_mm_div_ps(one, _mm_add_ps(one, e)), s);
    });
#else
    for (std::size_t i = done; i < n; ++i) out[i] = (1.0f / (1.0f + std::exp(-in[i]))) * scale;
#endif
}

void Log10(BandGainKernel path, const float* in, float* out, std::size_t n) {
    const std::size_t done = UseAvx2(path) ? detail::Log10Avx2(in, out, n) : 0;
#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)
    // Nothing is clamped here: a zero input gives minus infinity and a negative one NaN.
    Map4(in + done, out + done, n - done, [](__m128 x) { return Sleef_log10f4_u10sse2(x); });
#else
    for (std::size_t i = done; i < n; ++i) out[i] = std::log10(in[i]);
#endif
}

void Exp(BandGainKernel path, const float* in, float* out, std::size_t n) {
    const std::size_t done = UseAvx2(path) ? detail::ExpAvx2(in, out, n) : 0;
#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)
    Map4(in + done, out + done, n - done, [](__m128 x) { return Sleef_expf4_u10sse2(x); });
#else
    for (std::size_t i = done; i < n; ++i) out[i] = std::exp(in[i]);
#endif
}

void ComplexExp(BandGainKernel path, const float* a, const float* b, float* re, float* im,
                std::size_t n) {
    std::size_t i = UseAvx2(path) ? detail::ComplexExpAvx2(a, b, re, im, n) : 0;
#if defined(__SSE2__) && !defined(QUELMAR_NO_SLEEF)
    const auto group = [](const float* pa, const float* pb, float* pr, float* pi) {
        const __m128 e = Sleef_expf4_u10sse2(_mm_loadu_ps(pa));
        const Sleef___m128_2 sc = Sleef_sincosf4_u10sse2(_mm_loadu_ps(pb));
        // SLEEF returns the sine in x and the cosine in y, so y belongs to the real part.
        _mm_storeu_ps(pr, _mm_mul_ps(sc.y, e));
        _mm_storeu_ps(pi, _mm_mul_ps(sc.x, e));
    };
    for (; i + 4 <= n; i += 4) group(a + i, b + i, re + i, im + i);
    if (i < n) {
        float pa[4] = {0, 0, 0, 0}, pb[4] = {0, 0, 0, 0}, pr[4], pi[4];
        std::copy(a + i, a + n, pa);
        std::copy(b + i, b + n, pb);
        group(pa, pb, pr, pi);
        std::copy(pr, pr + (n - i), re + i);
        std::copy(pi, pi + (n - i), im + i);
    }
#else
    for (; i < n; ++i) {
        // Both inputs are read before either output is written, so this loop also works in place.
        const float e = std::exp(a[i]), phase = b[i];
        re[i] = std::cos(phase) * e;
        im[i] = std::sin(phase) * e;
    }
#endif
}

}  // namespace morvelt::dsp::vmath
