/*
 * Checks the scoring: case_error under absolute and relative rules at their edges,
 * chromosome_fitness truncating each case before adding it, compute_fitness zeroing failed
 * chromosomes and choosing the best, both SIMD kernels against the row-by-row fitness and against
 * each other, and the average as a product with one sixtieth. exact_outputs returns outputs equal
 * to every target, the perfect chromosome from which the other tables are built by small changes.
 */
#include "evaluation/fitness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "evaluation/fitness_lanes.hpp"
#include "random/random_source.hpp"

namespace gep {
namespace {

CaseValues exact_outputs() {
    return FITNESS_CASES.targets;
}

// One case's error at the rule's edges: the precision is inclusive, the range caps, a relative
// error is a percentage of the target's size whatever its sign, divided before it is multiplied.
TEST(CaseError, TheRuleAtItsEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const ScoringRule absolute{100, 0.5, false};
    const ScoringRule relative{20, 12.5, true};
    // With the relative rule, -42 against -50 is 8 off; 8 divided by 50, then times 100, gives 16.
    // -7 against -8 gives 1 / 8 * 100 = 12.5, exactly the precision, so it scores 0.
    const struct {
        const char* what;
        double target, output;
        ScoringRule rule;
        double error;
    } rows[] = {
        {"exact", 10, 10, absolute, 0},
        {"error exactly the precision", 10, 10.5, absolute, 0},
        {"error just above the precision", 10, 10.75, absolute, 0.75},
        {"error exactly the range", 0, -100, absolute, 100},
        {"error above the range", 0, 150, absolute, 100},
        {"an infinite output", 3, -inf, absolute, 100},
        {"relative, a negative target", -50, -42, relative, 8.0 / 50.0 * 100.0},
        {"relative, exactly the precision", -8, -7, relative, 0},
        {"relative, exactly the range", -50, -40, relative, 20},
        {"relative, above the range", -50, -39, relative, 20},
        {"relative, a tiny target and a huge output", 1e-300, 1e300, relative, 20},
        {"relative, an infinite output", 2, inf, relative, 20},
        {"relative, divided then multiplied", 3, 4, ScoringRule{100, 0, true}, 1.0 / 3.0 * 100.0},
    };
    for (const auto& row : rows) {
        const double error = case_error(row.target, row.output, row.rule);
        // Infinite outputs and a huge output over a tiny target must still give the capped error,
        // never NaN.
        EXPECT_FALSE(std::isnan(error)) << row.what;
        EXPECT_EQ(error, row.error) << row.what;
    }
    // The order of the division and the multiplication shows in the last bit.
    EXPECT_NE(1.0 / 3.0 * 100.0, 100.0 / 3.0);
}

TEST(ChromosomeFitness, TruncatesAfterEveryCase) {
    // Outputs equal to every target score 1000.
    EXPECT_EQ(chromosome_fitness(exact_outputs()), 1000);

    CaseValues half_away = exact_outputs();
    half_away[0] += 0.5;
    // Half a point off in one case costs a whole point: each case's score is truncated before the
    // sum.
    EXPECT_EQ(chromosome_fitness(half_away), 999);

    CaseValues two_far = exact_outputs();
    two_far[3] -= 99.5;
    two_far[4] += 99.5;
    // Two cases 99.5 off each keep half a point that truncation drops, so the total is 800, not
    // 801.
    EXPECT_EQ(chromosome_fitness(two_far), 800) << "two half points must not add up to one";

    CaseValues beyond = exact_outputs();
    beyond[9] += 100;
    beyond[8] -= 1e9;
    // An error of 100 and one of 1e9 both reach the range and score nothing for their cases.
    EXPECT_EQ(chromosome_fitness(beyond), 800);

    CaseValues tiny = exact_outputs();
    tiny[0] = 15 + std::ldexp(1.0, -49);
    ASSERT_NE(tiny[0], 15.0);
    // An error of 2^-49 is nonzero, yet the chromosome still scores the full 1000.
    EXPECT_EQ(chromosome_fitness(tiny), 1000);
}

TEST(ComputeFitness, FailedChromosomesScoreZeroAndTheLastMaximumWins) {
    // Outputs default to zero, so only rows 10, 20 and 30 are perfect, and row 30 is failed.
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
    // Of the two valid perfect rows the later one, 20, is the best.
    EXPECT_EQ(statistics.best_index, 20);
    EXPECT_EQ(statistics.best_fitness, 1000);

    flags.fill(STATUS_FAILED);
    compute_fitness(flags, outputs, fitness, statistics);
    // When every chromosome fails, all score 0 and the tie goes to the last index, 59.
    EXPECT_EQ(statistics.best_index, 59);
    EXPECT_EQ(statistics.best_fitness, 0);
}

// SSE2 always, AVX2 only where the processor has it.
std::vector<Kernels> available_kernels() {
    std::vector<Kernels> kernels = {Kernels::Sse2};
    if (avx2_available()) kernels.push_back(Kernels::Avx2);
    return kernels;
}

// Fitness of a whole table against chromosome_fitness row by row, in either kernel, for outputs
// that hit, miss by fractions, sit on the clamp, lie far off on either side, are huge or
// overflowed to infinity.
TEST(ComputeFitness, EveryRowIsItsChromosomeFitness) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double offsets[] = {0.0,    0.5,   -0.5, 99.5,   -99.5,    100.0,
                              -100.0, 100.5, 0.25, -1e-9,  1e-12,    1e300,
                              -1e300, 37.75, -0.0, 63.125, infinity, -infinity};
    const int offset_count = static_cast<int>(std::size(offsets));
    ChromosomeOutputTable outputs;
    StatusFlags flags;
    flags.fill(STATUS_VALID);
    for (const Kernels kernels : available_kernels()) {
        for (int variant = 0; variant < 16; ++variant) {
            for (int c = 0; c < POPULATION_SIZE; ++c) {
                for (int j = 0; j < FITNESS_CASE_COUNT; ++j) {
                    // The offset index (7c + 3j + 5 × variant) mod 18 mixes different offsets into
                    // each row and shifts them with every variant.
                    outputs[c][j] = FITNESS_CASES.targets[j] +
                                    offsets[(c * 7 + j * 3 + variant * 5) % offset_count];
                }
            }
            // Negating one output of the row numbered by the variant puts it far below its target.
            outputs[variant][2] = -outputs[variant][2];  // far below the target
            FitnessTable fitness;
            PopulationStatistics statistics;
            compute_fitness(flags, outputs, fitness, statistics, kernels);
            // Each kernel's row must equal the scalar chromosome_fitness of that row.
            for (int c = 0; c < POPULATION_SIZE; ++c)
                ASSERT_EQ(fitness[c], chromosome_fitness(outputs[c]))
                    << "variant " << variant << " row " << c
                    << (kernels == Kernels::Avx2 ? ", AVX2" : ", SSE2");
        }
    }
    if (!avx2_available()) GTEST_SKIP() << "no AVX2 on this processor; SSE2 checked alone";
}

// Outputs no gene of the table gives (NaN, totals past the integer range, a chromosome's outputs
// from anywhere in the doubles) still get the same fitness from both kernels.
TEST(ComputeFitness, BothKernelsAgreeOnAnyOutputs) {
    // The test compares the two kernels, so without AVX2 there is nothing to run.
    if (!avx2_available()) GTEST_SKIP() << "no AVX2 on this processor";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RandomSource random(2718);
    ChromosomeOutputTable outputs;
    StatusFlags flags;
    flags.fill(STATUS_VALID);
    for (int round = 0; round < 50; ++round) {
        for (int c = 0; c < POPULATION_SIZE; ++c) {
            for (int j = 0; j < FITNESS_CASE_COUNT; ++j) {
                const std::int32_t pick = random.random_in_range(0, 9);
                const double near =
                    FITNESS_CASES.targets[j] + random.random_in_range(-1000, 1000) / 8.0;
                // Four 16-bit draws make 64 arbitrary bits, so any double can come up: infinities,
                // NaNs, subnormals.
                std::uint64_t bits = 0;
                for (int k = 0; k < 4; ++k)
                    bits =
                        bits << 16 | static_cast<std::uint64_t>(random.random_in_range(0, 65535));
                // One pick in ten is NaN, two in ten arbitrary bits, the rest within 125 of the
                // target in steps of one eighth.
                outputs[c][j] = pick == 0 ? nan : pick < 3 ? std::bit_cast<double>(bits) : near;
            }
        }
        FitnessTable sse2, avx2;
        PopulationStatistics statistics;
        compute_fitness(flags, outputs, sse2, statistics, Kernels::Sse2);
        compute_fitness(flags, outputs, avx2, statistics, Kernels::Avx2);
        // Only agreement between the kernels is checked, not any particular fitness.
        ASSERT_EQ(sse2, avx2) << "round " << round;
    }
}

TEST(PopulationStatistics, AverageIsAProductWithOneSixtieth) {
    FitnessTable fitness{};
    fitness[4] = 20;
    fitness[50] = 3;
    RelativeFitnessTable relative;
    PopulationStatistics statistics;
    compute_population_statistics(fitness, relative, statistics);
    // Fitness 20 and 3 sum to 23; 23 times one sixtieth gives this value, one last bit away from
    // 23 / 60.0.
    EXPECT_EQ(statistics.average_fitness, 0.3833333333333333);
    EXPECT_NE(statistics.average_fitness, 23 / 60.0);

    fitness = {};
    fitness[7] = 60;
    compute_population_statistics(fitness, relative, statistics);
    // A single 60 averages to exactly 1.0; relative fitness copies each fitness as a double, and
    // the relative sum is 60.
    EXPECT_EQ(statistics.average_fitness, 1.0);
    EXPECT_EQ(relative[7], 60.0);
    EXPECT_EQ(relative[8], 0.0);
    EXPECT_EQ(statistics.relative_fitness_sum, 60.0);
}

}  // namespace
}  // namespace gep
