// Fitness and a population's statistics, written once over either form of sizes: each case scores
// the selection range less its error, the total truncated after every case, in SSE2 or AVX2 lanes
// chromosome by chromosome.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "evaluation/evaluation.hpp"
#include "evaluation/fitness_lanes.hpp"
#include "experiment/experiment.hpp"
#include "genome/genome.hpp"
#include "genome/plan.hpp"
#include "genome/sizes.hpp"
#include "random/kernel_choice.hpp"

namespace gep {

using FitnessTable = std::array<std::int32_t, POPULATION_SIZE>;
using RelativeFitnessTable = std::array<double, POPULATION_SIZE>;

struct PopulationStatistics {
    std::int32_t best_index = 0;
    std::int32_t best_fitness = 0;
    double average_fitness = 0.0;
    double relative_fitness_sum = 0.0;
};

// The double nearest 1/60: the average is a product with 1/N, which differs from a division by N
// in the last bit for many sums.
inline constexpr double ONE_SIXTIETH = 0.016666666666666666;
static_assert(ONE_SIXTIETH == 1.0 / POPULATION_SIZE);

// Fitness of every chromosome of `sizes.population()` under `rule` (0 where flagged failed), and
// the best one: the last of equal maxima. row(c): chromosome c's outputs, one per case;
// target(j): case j's target. The kernels give the same results.
template <class Sizes, typename Row, typename Target>
void compute_fitness(const Sizes& sizes, std::int32_t cases, Row row, Target target,
                     const ScoringRule& rule, const char* flags, std::int32_t* fitness,
                     PopulationStatistics& statistics, Kernels kernels) {
    const std::int32_t population = sizes.population();
    std::int32_t c = population - population % 4;
    fitness_values(row, c, cases, target, fitness, rule, kernels);
    for (; c < population; ++c) {
        std::int32_t total = 0;
        for (std::int32_t j = 0; j < cases; ++j) {
            const double error = case_error(target(j), row(c)[j], rule);
            total = static_cast<std::int32_t>(total + (rule.range - error));
        }
        fitness[c] = total;
    }
    statistics.best_index = 0;
    statistics.best_fitness = 0;
    for (c = 0; c < population; ++c) {
        if (flags[c] != STATUS_VALID) fitness[c] = 0;
        if (fitness[c] >= statistics.best_fitness) {
            statistics.best_fitness = fitness[c];
            statistics.best_index = c;
        }
    }
}

// The average fitness as sum x (1.0 / N), the relative fitness of every chromosome and its sum.
template <class Sizes>
void compute_population_statistics(const Sizes& sizes, const std::int32_t* fitness,
                                   double* relative, PopulationStatistics& statistics) {
    const std::int32_t population = sizes.population();
    // Every partial sum of these integers is a whole number far below 2^53, so the sum in
    // doubles is exact in any order and equals the integer sum.
    std::int64_t sum = 0;
    for (std::int32_t c = 0; c < population; ++c)
        sum += fitness[c];
    // A local average: `relative` is doubles too, so a store to it could be a store to the
    // statistics, and the average would be read again after every one.
    const double average = static_cast<double>(sum) * (1.0 / population);
    statistics.average_fitness = average;
    // The divisions first, two to a register; then the sum, in order, as a chain of additions.
    for (std::int32_t c = 0; c < population; ++c)
        relative[c] = fitness[c] / average;
    double relative_sum = 0.0;
    for (std::int32_t c = 0; c < population; ++c)
        relative_sum += relative[c];
    statistics.relative_fitness_sum = relative_sum;
}

// Fitness of one classic chromosome's outputs.
std::int32_t chromosome_fitness(const CaseValues& outputs);

// The classic experiment's fitness and statistics.
void compute_fitness(const StatusFlags& flags, const ChromosomeOutputTable& outputs,
                     FitnessTable& fitness, PopulationStatistics& statistics,
                     Kernels kernels = chosen_kernels());
void compute_population_statistics(const FitnessTable& fitness, RelativeFitnessTable& relative,
                                   PopulationStatistics& statistics);

// Fitness and statistics of a population of the plan's experiment, `outputs` population x cases.
void compute_fitness(const EnginePlan& plan, const RunTimeSizes& sizes, std::span<const char> flags,
                     std::span<const double> outputs, std::span<std::int32_t> fitness,
                     std::span<double> relative, PopulationStatistics& statistics, Kernels kernels);

// The same for any number of chromosomes of an experiment, as the study and the solutions score
// a chromosome read back.
void compute_experiment_fitness(const Experiment& experiment, std::span<const char> flags,
                                std::span<const double> outputs, std::span<std::int32_t> fitness,
                                std::span<double> relative, PopulationStatistics& statistics);

}  // namespace gep
