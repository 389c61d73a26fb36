#include "evaluation/fitness.hpp"

#include <cmath>

#include "evaluation/fitness_lanes.hpp"

namespace gep {

std::int32_t chromosome_fitness(const CaseValues& outputs) {
    std::int32_t total = 0;
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        const double error = case_error(FITNESS_CASES.targets[j], outputs[j], CLASSIC_SCORING);
        total = static_cast<std::int32_t>(total + (SELECTION_RANGE - error));
    }
    return total;
}

void compute_fitness(const StatusFlags& flags, const ChromosomeOutputTable& outputs,
                     FitnessTable& fitness, PopulationStatistics& statistics, Kernels kernels) {
    static_assert(POPULATION_SIZE % 4 == 0);
    fitness_values([&outputs](std::int32_t c) { return outputs[c].data(); }, POPULATION_SIZE,
                   FITNESS_CASE_COUNT, [](std::int32_t j) { return FITNESS_CASES.targets[j]; },
                   fitness.data(), CLASSIC_SCORING, kernels);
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
    // A local average: `relative` is doubles too, so a store to it could be a store to the
    // statistics, and the average would be read again after every one.
    const double average = static_cast<double>(sum) * ONE_SIXTIETH;
    statistics.average_fitness = average;
    // The divisions first, two to a register; then the sum, in order, as a chain of additions.
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        relative[i] = fitness[i] / average;
    double relative_sum = 0.0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        relative_sum += relative[i];
    statistics.relative_fitness_sum = relative_sum;
}

}  // namespace gep
