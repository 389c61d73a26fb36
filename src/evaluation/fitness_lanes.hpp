// The fitness of four chromosomes side by side, two to an SSE2 register: the same IEEE operations
// and the same truncation per case as one chromosome's loop, so four running totals advance
// together instead of one long chain of conversions.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "genome/genome.hpp"

namespace gep {

// rows[k]: chromosome k's outputs, one per case; target(j): case j's target.
template <typename Target>
inline void four_fitness_values(const double* const (&rows)[4], std::int32_t cases, Target target,
                                std::int32_t* fitness) {
    const __m128d range = _mm_set1_pd(SELECTION_RANGE);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128i totals[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (std::int32_t j = 0; j < cases; ++j) {
        const __m128d goal = _mm_set1_pd(target(j));
        for (std::int32_t pair = 0; pair < 2; ++pair) {
            const __m128d output = _mm_set_pd(rows[2 * pair + 1][j], rows[2 * pair][j]);
            // minpd returns its second operand when either is NaN, as the test "distance above
            // the range" keeps a NaN distance.
            const __m128d distance =
                _mm_min_pd(range, _mm_andnot_pd(sign, _mm_sub_pd(goal, output)));
            const __m128d sum =
                _mm_add_pd(_mm_cvtepi32_pd(totals[pair]), _mm_sub_pd(range, distance));
            totals[pair] = _mm_cvttpd_epi32(sum);
        }
    }
    for (std::int32_t pair = 0; pair < 2; ++pair) {
        fitness[2 * pair] = _mm_cvtsi128_si32(totals[pair]);
        fitness[2 * pair + 1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(totals[pair], 1));
    }
}

}  // namespace gep
