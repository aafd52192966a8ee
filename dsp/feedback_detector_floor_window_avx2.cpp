// AVX2 path of the howl detector's sorted neighbour window, compiled for AVX2
// function by function and reached only after a run-time check (the build
// itself targets the x86-64 baseline). Only comparisons and moves: the
// values are placed, never computed.
//
// The powers arrive in random order, so searching and shifting element by
// element mispredicts a branch at nearly every step. Here both places are
// found by counting, four elements per compare, and the elements between them
// move by one, four at a time with blends: the same result, with few
// data-dependent branches.

#include "dsp/feedback_detector_floor_window.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define QUELMAR_AVX2 __attribute__((target("avx2,popcnt")))

namespace morvelt::dsp::floorwindow {

bool Avx2Available() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

QUELMAR_AVX2 void ReplaceAvx2(double* sorted, std::uint64_t count, double out, double in) {
    // Both places by counting: `out` stands at the number of elements below
    // it. The slots past the end (+inf) are below nothing.
    const __m256d outs = _mm256_set1_pd(out);
    const __m256d ins = _mm256_set1_pd(in);
    std::int64_t belowOut = 0, belowIn = 0;
    for (std::uint64_t m = 0; m < count; m += 4) {
        const __m256d v = _mm256_loadu_pd(sorted + m);
        belowOut += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(v, outs, _CMP_LT_OQ))));
        belowIn += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(v, ins, _CMP_LT_OQ))));
    }
    const std::int64_t from = belowOut;
    const __m256i four = _mm256_set1_epi64x(4);
    if (in > out) {
        // Moving up: everything below `in` but `out` itself ends before it;
        // the elements after `out` up to there move down by one. In place,
        // group by group upwards: each group reads only slots not yet written.
        const std::int64_t to = belowIn - 1;
        const __m256i los = _mm256_set1_epi64x(from - 1);
        const __m256i his = _mm256_set1_epi64x(to + 1);
        const __m256i tos = _mm256_set1_epi64x(to);
        std::int64_t m = from & ~std::int64_t{3};
        __m256i index = _mm256_add_epi64(_mm256_set1_epi64x(m), _mm256_setr_epi64x(0, 1, 2, 3));
        for (; m <= to; m += 4) {
            const __m256d inRange = _mm256_castsi256_pd(
                _mm256_and_si256(_mm256_cmpgt_epi64(index, los), _mm256_cmpgt_epi64(his, index)));
            const __m256d isTarget = _mm256_castsi256_pd(_mm256_cmpeq_epi64(index, tos));
            __m256d v = _mm256_blendv_pd(_mm256_loadu_pd(sorted + m), _mm256_loadu_pd(sorted + m + 1), inRange);
            _mm256_storeu_pd(sorted + m, _mm256_blendv_pd(v, ins, isTarget));
            index = _mm256_add_epi64(index, four);
        }
    } else {
        // Moving down (or staying): `in` goes where the elements below it
        // end, and the ones from there to `out` move up by one. In place,
        // group by group downwards.
        const std::int64_t to = belowIn;
        const __m256i los = _mm256_set1_epi64x(to - 1);
        const __m256i his = _mm256_set1_epi64x(from + 1);
        const __m256i tos = _mm256_set1_epi64x(to);
        std::int64_t m = from & ~std::int64_t{3};
        __m256i index = _mm256_add_epi64(_mm256_set1_epi64x(m), _mm256_setr_epi64x(0, 1, 2, 3));
        for (; m + 3 >= to; m -= 4) {
            const __m256d inRange = _mm256_castsi256_pd(
                _mm256_and_si256(_mm256_cmpgt_epi64(index, los), _mm256_cmpgt_epi64(his, index)));
            const __m256d isTarget = _mm256_castsi256_pd(_mm256_cmpeq_epi64(index, tos));
            // Each lane's lower neighbour. The first group has none for its
            // lane 0, which then is either outside the range or the target.
            const __m256d below = m > 0 ? _mm256_loadu_pd(sorted + m - 1)
                                        : _mm256_permute4x64_pd(_mm256_loadu_pd(sorted), 0x90);
            __m256d v = _mm256_blendv_pd(_mm256_loadu_pd(sorted + m), below, inRange);
            _mm256_storeu_pd(sorted + m, _mm256_blendv_pd(v, ins, isTarget));
            index = _mm256_sub_epi64(index, four);
            if (m == 0) break;
        }
    }
}

}  // namespace morvelt::dsp::floorwindow

#else

namespace morvelt::dsp::floorwindow {

bool Avx2Available() { return false; }

void ReplaceAvx2(double*, std::uint64_t, double, double) {}

}  // namespace morvelt::dsp::floorwindow

#endif
