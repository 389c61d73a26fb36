// The fitness of many chromosomes side by side: the same IEEE operations and the same truncation
// per case as one chromosome's loop. Each case advances every chromosome's running total before
// the next case is taken, so the totals' chains of conversions (integer to double, add, truncate)
// overlap instead of following one another. SSE2 holds two chromosomes to a register, AVX2 four.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "genome/genome.hpp"
#include "genome/plan.hpp"
#include "random/kernel_choice.hpp"

namespace gep {

// Chromosomes taken together: their totals stay in the first-level cache.
inline constexpr std::int32_t FITNESS_BLOCK = 64;

// The error of one case under `rule`. A NaN output gives a NaN error, as the comparisons leave
// it; evaluation fails such a chromosome before its fitness counts.
inline double case_error(double target, double output, const ScoringRule& rule) {
    double error = std::fabs(target - output);
    if (rule.relative) error = error / std::fabs(target) * 100.0;
    if (error <= rule.precision) error = 0.0;
    if (error > rule.range) error = rule.range;
    return error;
}

// The same in lanes. The precision step is left out where it changes nothing: an error is never
// below 0, and 0 is 0.
template <bool Relative, bool Precise>
inline __m128d case_error_sse2(__m128d goal, __m128d output, __m128d range, __m128d precision) {
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d error = _mm_andnot_pd(sign, _mm_sub_pd(goal, output));
    if constexpr (Relative)
        error = _mm_mul_pd(_mm_div_pd(error, _mm_andnot_pd(sign, goal)), _mm_set1_pd(100.0));
    if constexpr (Precise) error = _mm_andnot_pd(_mm_cmple_pd(error, precision), error);
    // minpd returns its second operand when either is NaN, as the test "error above the range"
    // keeps a NaN error.
    return _mm_min_pd(range, error);
}

template <bool Relative, bool Precise>
__attribute__((target("avx2"))) inline __m256d case_error_avx2(__m256d goal, __m256d output,
                                                               __m256d range, __m256d precision) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d error = _mm256_andnot_pd(sign, _mm256_sub_pd(goal, output));
    if constexpr (Relative)
        error = _mm256_mul_pd(_mm256_div_pd(error, _mm256_andnot_pd(sign, goal)),
                              _mm256_set1_pd(100.0));
    if constexpr (Precise)
        error = _mm256_andnot_pd(_mm256_cmp_pd(error, precision, _CMP_LE_OQ), error);
    return _mm256_min_pd(range, error);
}

// row(c): chromosome c's outputs, one per case; target(j): case j's target. `count` is a multiple
// of four.
template <bool Relative, bool Precise, typename Row, typename Target>
inline void fitness_values_sse2(Row row, std::int32_t count, std::int32_t cases, Target target,
                                std::int32_t* fitness, const ScoringRule& rule) {
    const __m128d range = _mm_set1_pd(rule.range);
    const __m128d precision = _mm_set1_pd(rule.precision);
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
                const __m128d error =
                    case_error_sse2<Relative, Precise>(goal, output, range, precision);
                const __m128d sum =
                    _mm_add_pd(_mm_cvtepi32_pd(totals[p]), _mm_sub_pd(range, error));
                totals[p] = _mm_cvttpd_epi32(sum);
            }
        }
        for (std::int32_t p = 0; p < pairs; ++p) {
            fitness[first + 2 * p] = _mm_cvtsi128_si32(totals[p]);
            fitness[first + 2 * p + 1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(totals[p], 1));
        }
    }
}

template <bool Relative, bool Precise, typename Row, typename Target>
__attribute__((target("avx2"))) inline void fitness_values_avx2(Row row, std::int32_t count,
                                                                std::int32_t cases, Target target,
                                                                std::int32_t* fitness,
                                                                const ScoringRule& rule) {
    const __m256d range = _mm256_set1_pd(rule.range);
    const __m256d precision = _mm256_set1_pd(rule.precision);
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
                const __m256d error =
                    case_error_avx2<Relative, Precise>(goal, output, range, precision);
                const __m256d sum =
                    _mm256_add_pd(_mm256_cvtepi32_pd(totals[q]), _mm256_sub_pd(range, error));
                totals[q] = _mm256_cvttpd_epi32(sum);
            }
        }
        for (std::int32_t q = 0; q < quads; ++q) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fitness + first + 4 * q), totals[q]);
        }
    }
}

template <bool Relative, bool Precise, typename Row, typename Target>
inline void fitness_values_by(Row row, std::int32_t count, std::int32_t cases, Target target,
                              std::int32_t* fitness, const ScoringRule& rule, Kernels kernels) {
    if (kernels == Kernels::Avx2) {
        fitness_values_avx2<Relative, Precise>(row, count, cases, target, fitness, rule);
    } else {
        fitness_values_sse2<Relative, Precise>(row, count, cases, target, fitness, rule);
    }
}

// Fitness of chromosomes 0 .. count-1 under `rule`.
template <typename Row, typename Target>
inline void fitness_values(Row row, std::int32_t count, std::int32_t cases, Target target,
                           std::int32_t* fitness, const ScoringRule& rule, Kernels kernels) {
    const bool precise = rule.precision > 0.0;
    if (rule.relative) {
        if (precise) {
            fitness_values_by<true, true>(row, count, cases, target, fitness, rule, kernels);
        } else {
            fitness_values_by<true, false>(row, count, cases, target, fitness, rule, kernels);
        }
    } else if (precise) {
        fitness_values_by<false, true>(row, count, cases, target, fitness, rule, kernels);
    } else {
        fitness_values_by<false, false>(row, count, cases, target, fitness, rule, kernels);
    }
}

}  // namespace gep
