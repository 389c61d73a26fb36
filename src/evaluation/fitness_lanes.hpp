// The fitness of many chromosomes side by side: the same IEEE operations and the same truncation
// per case as one chromosome's loop. Each case advances every chromosome's running total before
// the next case is taken, so the totals' chains of conversions (integer to double, add, truncate)
// overlap instead of following one another. SSE2 holds two chromosomes to a register, AVX2 four.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "genome/genome.hpp"
#include "random/kernel_choice.hpp"

namespace gep {

// Chromosomes taken together: their totals stay in the first-level cache.
inline constexpr std::int32_t FITNESS_BLOCK = 64;

// row(c): chromosome c's outputs, one per case; target(j): case j's target. `count` is a multiple
// of four.
template <typename Row, typename Target>
inline void fitness_values_sse2(Row row, std::int32_t count, std::int32_t cases, Target target,
                                std::int32_t* fitness) {
    const __m128d range = _mm_set1_pd(SELECTION_RANGE);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (std::int32_t first = 0; first < count; first += FITNESS_BLOCK) {
        const std::int32_t pairs = std::min(FITNESS_BLOCK, count - first) / 2;
        __m128i totals[FITNESS_BLOCK / 2];
        for (std::int32_t p = 0; p < pairs; ++p)
            totals[p] = _mm_setzero_si128();
        for (std::int32_t j = 0; j < cases; ++j) {
            const __m128d goal = _mm_set1_pd(target(j));
            for (std::int32_t p = 0; p < pairs; ++p) {
                const std::int32_t c = first + 2 * p;
                const __m128d output = _mm_set_pd(row(c + 1)[j], row(c)[j]);
                // minpd returns its second operand when either is NaN, as the test "distance
                // above the range" keeps a NaN distance.
                const __m128d distance =
                    _mm_min_pd(range, _mm_andnot_pd(sign, _mm_sub_pd(goal, output)));
                const __m128d sum =
                    _mm_add_pd(_mm_cvtepi32_pd(totals[p]), _mm_sub_pd(range, distance));
                totals[p] = _mm_cvttpd_epi32(sum);
            }
        }
        for (std::int32_t p = 0; p < pairs; ++p) {
            fitness[first + 2 * p] = _mm_cvtsi128_si32(totals[p]);
            fitness[first + 2 * p + 1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(totals[p], 1));
        }
    }
}

template <typename Row, typename Target>
__attribute__((target("avx2"))) inline void fitness_values_avx2(Row row, std::int32_t count,
                                                                std::int32_t cases, Target target,
                                                                std::int32_t* fitness) {
    const __m256d range = _mm256_set1_pd(SELECTION_RANGE);
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (std::int32_t first = 0; first < count; first += FITNESS_BLOCK) {
        const std::int32_t quads = std::min(FITNESS_BLOCK, count - first) / 4;
        __m128i totals[FITNESS_BLOCK / 4];
        for (std::int32_t q = 0; q < quads; ++q)
            totals[q] = _mm_setzero_si128();
        for (std::int32_t j = 0; j < cases; ++j) {
            const __m256d goal = _mm256_set1_pd(target(j));
            for (std::int32_t q = 0; q < quads; ++q) {
                const std::int32_t c = first + 4 * q;
                const __m256d output =
                    _mm256_set_pd(row(c + 3)[j], row(c + 2)[j], row(c + 1)[j], row(c)[j]);
                const __m256d distance =
                    _mm256_min_pd(range, _mm256_andnot_pd(sign, _mm256_sub_pd(goal, output)));
                const __m256d sum =
                    _mm256_add_pd(_mm256_cvtepi32_pd(totals[q]), _mm256_sub_pd(range, distance));
                totals[q] = _mm256_cvttpd_epi32(sum);
            }
        }
        for (std::int32_t q = 0; q < quads; ++q) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fitness + first + 4 * q), totals[q]);
        }
    }
}

template <typename Row, typename Target>
inline void fitness_values(Row row, std::int32_t count, std::int32_t cases, Target target,
                           std::int32_t* fitness, Kernels kernels) {
    if (kernels == Kernels::Avx2) {
        fitness_values_avx2(row, count, cases, target, fitness);
    } else {
        fitness_values_sse2(row, count, cases, target, fitness);
    }
}

}  // namespace gep
