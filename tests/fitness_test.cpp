/*
 * Tests how case outputs become fitness. chromosome_fitness scores one chromosome's outputs over
 * the ten cases, and compute_fitness fills a fitness table from status flags and outputs while
 * finding the best chromosome. compute_population_statistics derives the average and the relative
 * fitness.
 */
#include "genome/fitness.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace gep {
namespace {

// The exact targets, so any deviation comes only from the edits each check makes.
CaseValues exact_outputs() {
    return FITNESS_CASES.targets;
}

TEST(ChromosomeFitness, TruncatesAfterEveryCase) {
    EXPECT_EQ(chromosome_fitness(exact_outputs()), 1000);

    CaseValues half_away = exact_outputs();
    // Every check is derived from exact outputs scoring 1000 over ten cases. An error of 0.5 in
    // one case costs one whole point, 999, so the score is truncated and not rounded.
    half_away[0] += 0.5;
    EXPECT_EQ(chromosome_fitness(half_away), 999);

    CaseValues two_far = exact_outputs();
    two_far[3] -= 99.5;
    two_far[4] += 99.5;
    // Each case is off by 99.5 and scores 0.5, truncated to 0, so the two cases lose 200 and do
    // not combine into a point.
    EXPECT_EQ(chromosome_fitness(two_far), 800) << "two half points must not add up to one";

    CaseValues beyond = exact_outputs();
    beyond[9] += 100;
    beyond[8] -= 1e9;
    // An error of exactly 100 scores 0, and an error of 1e9 also scores 0 rather than going below
    // zero, giving 800.
    EXPECT_EQ(chromosome_fitness(beyond), 800);

    CaseValues tiny = exact_outputs();
    tiny[0] = 15 + std::ldexp(1.0, -49);
    ASSERT_NE(tiny[0], 15.0);
    // An error of 2^-49 still scores the full 1000.
    EXPECT_EQ(chromosome_fitness(tiny), 1000);
}

TEST(ComputeFitness, FailedChromosomesScoreZeroAndTheLastMaximumWins) {
    StatusFlags flags;
    flags.fill(STATUS_VALID);
    ChromosomeOutputTable outputs{};
    outputs[10] = exact_outputs();
    outputs[20] = exact_outputs();
    outputs[30] = exact_outputs();
    flags[30] = STATUS_FAILED;
    FitnessTable fitness;
    PopulationStatistics statistics;
    compute_fitness(flags, outputs, fitness, statistics);
    EXPECT_EQ(fitness[10], 1000);
    EXPECT_EQ(fitness[30], 0);
    // Chromosomes 10 and 20 tie at 1000, and the later index wins. Chromosome 30 scores 0 despite
    // exact outputs, because its flag is failed.
    EXPECT_EQ(statistics.best_index, 20);
    EXPECT_EQ(statistics.best_fitness, 1000);

    flags.fill(STATUS_FAILED);
    compute_fitness(flags, outputs, fitness, statistics);
    // With every chromosome failed, every score is 0, and the last index, 59, is the best.
    EXPECT_EQ(statistics.best_index, 59);
    EXPECT_EQ(statistics.best_fitness, 0);
}

TEST(PopulationStatistics, AverageIsAProductWithOneSixtieth) {
    FitnessTable fitness{};
    fitness[4] = 20;
    fitness[50] = 3;
    RelativeFitnessTable relative;
    PopulationStatistics statistics;
    compute_population_statistics(fitness, relative, statistics);
    // The average is the sum times 1/60. For the sum 23 this differs in the last bit from 23/60.0,
    // which is why both equalities are checked.
    EXPECT_EQ(statistics.average_fitness, 0.3833333333333333);
    EXPECT_NE(statistics.average_fitness, 23 / 60.0);

    fitness = {};
    fitness[7] = 60;
    compute_population_statistics(fitness, relative, statistics);
    EXPECT_EQ(statistics.average_fitness, 1.0);
    // Here the relative fitness equals the fitness, so a single score of 60 gives a relative sum
    // of 60.
    EXPECT_EQ(relative[7], 60.0);
    EXPECT_EQ(relative[8], 0.0);
    EXPECT_EQ(statistics.relative_fitness_sum, 60.0);
}

}  // namespace
}  // namespace gep
