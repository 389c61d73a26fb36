#pragma once

#include <array>
#include <cstdint>

#include "evaluation/evaluation.hpp"
#include "genome/genome.hpp"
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

// The double nearest 1/60: the average is a product with it, which differs from a division by 60
// in the last bit for many sums.
inline constexpr double ONE_SIXTIETH = 0.016666666666666666;

// Fitness of one chromosome's outputs; the total is truncated after every case.
std::int32_t chromosome_fitness(const CaseValues& outputs);

// Fitness of every chromosome, and the best one: the last of equal maxima. The kernels give the
// same results.
void compute_fitness(const StatusFlags& flags, const ChromosomeOutputTable& outputs,
                     FitnessTable& fitness, PopulationStatistics& statistics,
                     Kernels kernels = chosen_kernels());

void compute_population_statistics(const FitnessTable& fitness, RelativeFitnessTable& relative,
                                   PopulationStatistics& statistics);

}  // namespace gep
