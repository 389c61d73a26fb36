/*
 * Scores chromosomes against the fitness cases. Each case adds SELECTION_RANGE minus the capped
 * distance, and chromosomes not flagged valid score 0. compute_fitness also finds the best, and
 * its table then feeds compute_population_statistics for the average and relative fitness.
 */
#include "genome/fitness.hpp"

#include <cmath>

namespace gep {

std::int32_t chromosome_fitness(const CaseValues& outputs) {
    std::int32_t total = 0;
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        double distance = std::fabs(FITNESS_CASES.targets[j] - outputs[j]);
        if (distance > SELECTION_RANGE) distance = SELECTION_RANGE;
        // The cast truncates after every case, so each case's fractional part is dropped before
        // the next is added.
        total = static_cast<std::int32_t>(total + (SELECTION_RANGE - distance));
    }
    return total;
}

void compute_fitness(const StatusFlags& flags, const ChromosomeOutputTable& outputs,
                     FitnessTable& fitness, PopulationStatistics& statistics) {
    statistics.best_index = 0;
    statistics.best_fitness = 0;
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        fitness[c] = flags[c] == STATUS_VALID ? chromosome_fitness(outputs[c]) : 0;
        // With >=, the last of equal bests wins; if all score 0, best_index ends at the last
        // chromosome.
        if (fitness[c] >= statistics.best_fitness) {
            statistics.best_fitness = fitness[c];
            statistics.best_index = c;
        }
    }
}

void compute_population_statistics(const FitnessTable& fitness, RelativeFitnessTable& relative,
                                   PopulationStatistics& statistics) {
    double sum = 0.0;
    for (const std::int32_t f : fitness)
        sum += f;
    statistics.average_fitness = sum * ONE_SIXTIETH;
    double relative_sum = 0.0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        // Relative fitness needs the average computed just above, in the same call.
        relative[i] = fitness[i] / statistics.average_fitness;
        relative_sum += relative[i];
    }
    statistics.relative_fitness_sum = relative_sum;
}

}  // namespace gep
