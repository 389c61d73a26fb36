#include "evaluation/fitness.hpp"

#include <emmintrin.h>

#include <cmath>

namespace gep {

std::int32_t chromosome_fitness(const CaseValues& outputs) {
    std::int32_t total = 0;
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        double distance = std::fabs(FITNESS_CASES.targets[j] - outputs[j]);
        if (distance > SELECTION_RANGE) distance = SELECTION_RANGE;
        total = static_cast<std::int32_t>(total + (SELECTION_RANGE - distance));
    }
    return total;
}

namespace {

// chromosome_fitness for chromosomes c .. c+3, two to a register: the same IEEE operations and
// the same truncation per case, in lanes, so four running totals advance side by side instead of
// one long chain of conversions.
void four_fitness_values(const ChromosomeOutputTable& outputs, std::int32_t c,
                         std::int32_t* fitness) {
    const __m128d range = _mm_set1_pd(SELECTION_RANGE);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128i totals[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        const __m128d target = _mm_set1_pd(FITNESS_CASES.targets[j]);
        for (std::int32_t pair = 0; pair < 2; ++pair) {
            const std::int32_t first = c + 2 * pair;
            const __m128d output = _mm_set_pd(outputs[first + 1][j], outputs[first][j]);
            // minpd returns its second operand when either is NaN, as the test above keeps a
            // NaN distance.
            const __m128d distance =
                _mm_min_pd(range, _mm_andnot_pd(sign, _mm_sub_pd(target, output)));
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

}  // namespace

void compute_fitness(const StatusFlags& flags, const ChromosomeOutputTable& outputs,
                     FitnessTable& fitness, PopulationStatistics& statistics) {
    static_assert(POPULATION_SIZE % 4 == 0);
    for (std::int32_t c = 0; c < POPULATION_SIZE; c += 4)
        four_fitness_values(outputs, c, fitness.data() + c);
    statistics.best_index = 0;
    statistics.best_fitness = 0;
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        if (flags[c] != STATUS_VALID) fitness[c] = 0;
        if (fitness[c] >= statistics.best_fitness) {
            statistics.best_fitness = fitness[c];
            statistics.best_index = c;
        }
    }
}

void compute_population_statistics(const FitnessTable& fitness, RelativeFitnessTable& relative,
                                   PopulationStatistics& statistics) {
    // Every partial sum of these integers is a whole number far below 2^53, so the sum in doubles
    // is exact in any order and equals the integer sum.
    std::int64_t sum = 0;
    for (const std::int32_t f : fitness)
        sum += f;
    statistics.average_fitness = static_cast<double>(sum) * ONE_SIXTIETH;
    double relative_sum = 0.0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        relative[i] = fitness[i] / statistics.average_fitness;
        relative_sum += relative[i];
    }
    statistics.relative_fitness_sum = relative_sum;
}

}  // namespace gep
