// The result cache of any experiment against the literal walk of every gene,
// bit for bit, on populations that hold odd genes too: a code outside the symbols, or a function
// in the tail, as only a file from elsewhere brings. Fitness against its rule.
#include "evaluation/result_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "experiment/experiment.hpp"

namespace gep {
namespace {

// A population of N chromosomes bred-looking (heads of any symbol, tails all terminals), about
// one gene in eight then made odd at one position.
std::vector<SymbolCode> population_codes(const Experiment& experiment, std::int32_t n,
                                         std::mt19937& random) {
    const std::int32_t terminal = experiment.terminal_code();
    const std::int32_t last = experiment.function_count() + experiment.terminal_count();
    const std::int32_t gene_length = experiment.gene_length();
    std::vector<SymbolCode> codes(static_cast<std::size_t>(n) *
                                  static_cast<std::size_t>(experiment.chromosome_length()));
    std::uniform_int_distribution<std::int32_t> symbol(1, last);
    std::uniform_int_distribution<std::int32_t> tail(terminal, last);
    std::uniform_int_distribution<std::int32_t> function(1, experiment.function_count());
    std::uniform_int_distribution<std::int32_t> position(0, gene_length - 1);
    std::uniform_int_distribution<std::int32_t> oddity(0, 23);
    for (std::size_t start = 0; start < codes.size();
         start += static_cast<std::size_t>(gene_length)) {
        for (std::int32_t p = 0; p < gene_length; ++p) {
            codes[start + p] = static_cast<SymbolCode>(p < experiment.head ? symbol(random)
                                                       : last == terminal  ? terminal
                                                                           : tail(random));
        }
        const std::int32_t p = position(random);
        switch (oddity(random)) {
            case 0:
                codes[start + p] = 0;
                break;
            case 1:
                codes[start + p] = static_cast<SymbolCode>(last + 1);
                break;
            case 2:
                codes[start + p] = 249;  // far outside the symbols
                break;
            case 3:
                codes[start + gene_length - 1] = static_cast<SymbolCode>(function(random));
                break;
            default:
                break;
        }
    }
    return codes;
}

TEST(ResultCache, RememberedResultsAreTheLiteralOnesBitForBit) {
    const struct {
        const char* what;
        std::string functions;
        std::int32_t head;
        std::int32_t genes;
        std::string variables = "a";
        std::vector<ExperimentConstant> constants = {};
        bool classic_cases = false;  // the classic experiment's ten cases
        // Other than 0: this many cases, some of them making the arithmetic functions fail in
        // a case after the first (a zero divisor, a product past the largest value).
        std::int32_t case_count = 0;
    } rows[] = {
        {"the classic shape", "*+-/", 7, 6},
        // The fixed sizes over the classic cases: six genes linked with their counts as
        // constants, and results from the generated gene table where its functions are all there
        // is, in whatever order.
        {"the classic experiment", "*+-/", 7, 6, "a", {}, true},
        {"the fixed sizes in another order", "+*-/", 7, 6, "a", {}, true},
        {"the fixed sizes, another variable", "/-*+", 7, 6, "x", {}, true},
        {"the fixed sizes with a unary function", "+*-Q", 7, 6, "a", {}, true},
        {"unary only (tail 1)", "QE", 4, 3},
        {"square root among four, head 5", "+-*/Q", 5, 3},
        {"one gene, head 1", "*", 1, 1},
        // Heads longer than the indexers compiled for a length: read at run time.
        {"one function, head 18", "+", 18, 2},
        // 12 symbols over a head of 6: more heads than the table holds, so a map.
        {"every function, head 6", "QFTEL*/%P+-", 6, 4},
        // Too many heads for the table, and too long to be packed in a word.
        {"two functions, head 17", "+-", 17, 2},
        // Several terminals: genes with one head and other tails must not share a result.
        {"two variables, whole genes in the table", "+N", 2, 3, "xy"},
        {"two variables and a constant, packed genes", "+-*/SCNI", 4, 3, "xy", {{'k', 2.5}}},
        {"one variable and two constants", "+*", 3, 2, "x", {{'1', 1.0}, {'2', -2.0}}},
        {"three variables, too long to pack", "+-*/", 11, 2, "xyz"},
        // The case counts linked as constants, and one beyond them; the arithmetic functions
        // two cases at a time, an odd count's last one alone.
        {"one case", "+-*/", 4, 3, "a", {}, false, 1},
        {"eight cases, heads in a table", "+-*/Q", 5, 3, "a", {}, false, 8},
        {"sixteen cases, heads packed from two words", "+-*/", 10, 4, "a", {}, false, 16},
        {"seventeen cases, heads too long for two words", "*/+-", 16, 2, "a", {}, false, 17},
        // Over the classic ten cases, gene counts linked as constants, and one beyond them.
        {"four genes over the classic cases", "+-*/", 10, 4, "a", {}, true},
        {"eight genes over the classic cases", "*-+/Q", 3, 8, "a", {}, true},
        {"nine genes over the classic cases", "+-*/", 2, 9, "a", {}, true},
    };
    for (const auto& row : rows) {
        Experiment experiment;
        experiment.functions = row.functions;
        experiment.head = row.head;
        experiment.genes = row.genes;
        experiment.variables = row.variables;
        experiment.constants = row.constants;
        if (!row.classic_cases)
            experiment.cases = {{0.5, 1.0}, {-1.25, 2.0}, {2.0, 9.0}, {3.5, -4.0}, {7.0, 50.0}};
        if (row.case_count != 0) {
            experiment.cases.clear();
            for (std::int32_t j = 0; j < row.case_count; ++j) {
                const double a = j % 3 == 2 ? 0.0 : j % 4 == 0 && j > 0 ? 1e160 : 0.75 * j - 1.3;
                experiment.cases.push_back({a, 0.5 * j});
            }
        }
        // Later variables take values of their own in each case.
        for (std::size_t j = 0; j < experiment.cases.size(); ++j) {
            for (std::size_t v = 1; v < row.variables.size(); ++v)
                experiment.cases[j].others.push_back(static_cast<double>(j * 3 + v) * 0.75 - 2);
        }
        const std::int32_t n = 40;
        const auto cases = static_cast<std::size_t>(experiment.case_count());
        ResultCache remembered(experiment, true);
        ResultCache literal(experiment, false);
        std::mt19937 random(20261213);
        // Later populations meet genes the first ones put in the table.
        for (int round = 0; round < 4; ++round) {
            const std::vector<SymbolCode> codes = population_codes(experiment, n, random);
            std::vector<char> flags(n), expected_flags(n);
            std::vector<double> outputs(n * cases, -1.0), expected(n * cases, -2.0);
            remembered(codes, flags, outputs);
            literal(codes, expected_flags, expected);
            for (std::int32_t c = 0; c < n; ++c) {
                ASSERT_EQ(flags[c], expected_flags[c]) << row.what << ", chromosome " << c;
                for (std::size_t j = 0; j < cases; ++j) {
                    const std::size_t k = static_cast<std::size_t>(c) * cases + j;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(outputs[k]),
                              std::bit_cast<std::uint64_t>(expected[k]))
                        << row.what << ", chromosome " << c << ", case " << j;
                }
            }
        }
    }
}

// A variable's symbol reads that variable's value in each case, a constant's symbol its value.
TEST(ResultCache, TerminalsReadTheirCasesValuesAndConstants) {
    Experiment e;
    e.functions = "+*SCNI";
    e.variables = "xy";
    e.constants = {{'k', 2.0}};
    e.head = 3;
    e.is_count = 0;
    e.cases = {{0.5, 0.0, {-3.0}}, {-2.0, 0.0, {0.25}}, {0.0, 0.0, {1.0}}};
    ASSERT_EQ(refusal(e), std::nullopt);
    const struct {
        const char* what;
        std::string gene;
        double (*expected)(double x, double y);  // nullptr: fails at x = 0
    } rows[] = {
        {"sin x + k", "+Skxyxy", [](double x, double) { return std::sin(x) + 2.0; }},
        {"-(y) * cos k", "*NCykxx", [](double, double y) { return -y * std::cos(2.0); }},
        {"y alone", "yxkxyyy", [](double, double y) { return y; }},
        {"(1/x) * y", "*Iyxkyk", nullptr},
    };
    const EnginePlan plan(e);
    for (const auto& row : rows) {
        std::vector<double> outputs(e.cases.size(), -1.0);
        const bool valid = evaluate_gene_literally(plan, row.gene, outputs);
        if (row.expected == nullptr) {
            EXPECT_FALSE(valid) << row.what;  // the third case has x = 0
            EXPECT_EQ(outputs, std::vector<double>(e.cases.size(), 0.0)) << row.what;
            continue;
        }
        ASSERT_TRUE(valid) << row.what;
        for (std::size_t j = 0; j < e.cases.size(); ++j)
            EXPECT_EQ(outputs[j], row.expected(e.cases[j].a, e.cases[j].others[0]))
                << row.what << ", case " << j;
    }
    EXPECT_EQ(gene_levels(e, "+Skxyxy"), (std::vector<std::string>{"+", "Sk", "x", ""}));
}

// Generation after generation with what is known of unchanged genes carried along, as breeding
// does: some genes replaced (and so unknown), chromosomes changing places with what is known of
// them. A small limit empties the map every other generation, which must forget what was known.
TEST(ResultCache, ResultsKnownFromBeforeAreTheLiteralOnes) {
    const struct {
        const char* what;
        std::string functions;
        std::int32_t head;
        std::int64_t limit;
    } rows[] = {
        {"heads in a table", "*+-/", 5, ResultCache::LIMIT},
        {"heads in a map, emptied every other generation", "*+-/", 6, 64},
        {"heads in a map", "QFTEL*/%P+-", 6, ResultCache::LIMIT},
    };
    for (const auto& row : rows) {
        Experiment experiment;
        experiment.functions = row.functions;
        experiment.head = row.head;
        experiment.genes = 3;
        experiment.cases = {{0.5, 1.0}, {-1.25, 2.0}, {2.0, 9.0}};
        const std::int32_t n = 12;
        const std::int32_t genes = experiment.genes;
        const std::int32_t gene_length = experiment.gene_length();
        const auto cases = static_cast<std::size_t>(experiment.case_count());
        ResultCache remembered(experiment, true, row.limit);
        ResultCache literal(experiment, false);
        std::mt19937 random(99);
        std::vector<SymbolCode> codes = population_codes(experiment, n, random);
        std::vector<std::int32_t> known(static_cast<std::size_t>(n * genes), -1);
        std::uniform_int_distribution<std::int32_t> member(0, n - 1);
        std::uniform_int_distribution<std::int32_t> gene(0, n * genes - 1);
        for (int generation = 0; generation < 8; ++generation) {
            std::vector<char> flags(n), expected_flags(n);
            std::vector<double> outputs(n * cases), expected(n * cases);
            remembered(codes, known, flags, outputs);
            literal(codes, expected_flags, expected);
            EXPECT_EQ(flags, expected_flags) << row.what << ", generation " << generation;
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(outputs[k]),
                          std::bit_cast<std::uint64_t>(expected[k]))
                    << row.what << ", generation " << generation << ", output " << k;
            }
            const std::vector<SymbolCode> fresh = population_codes(experiment, n, random);
            for (int change = 0; change < n; ++change) {
                const std::int32_t k = gene(random);
                std::copy_n(fresh.begin() + k * gene_length, gene_length,
                            codes.begin() + k * gene_length);
                known[k] = -1;
            }
            const std::int32_t a = member(random);
            const std::int32_t b = member(random);
            std::swap_ranges(codes.begin() + a * genes * gene_length,
                             codes.begin() + (a + 1) * genes * gene_length,
                             codes.begin() + b * genes * gene_length);
            std::swap_ranges(known.begin() + a * genes, known.begin() + (a + 1) * genes,
                             known.begin() + b * genes);
        }
    }
}

// The classic heads with 100,000 cases: room for every head's results would be tens of
// gigabytes, more than a machine gives, so fewer are remembered; the results stay the literal
// ones.
TEST(ResultCache, ManyCasesRememberWhatFitsInMemory) {
    Experiment experiment;
    experiment.cases.clear();
    for (int j = 0; j < 100000; ++j)
        experiment.cases.push_back({static_cast<double>(j % 97 + 1), 3.0 * (j % 97 + 1)});
    const auto cases = static_cast<std::size_t>(experiment.case_count());
    const std::int32_t n = 2;
    std::mt19937 random(5);
    const std::vector<SymbolCode> codes = population_codes(experiment, n, random);
    std::vector<char> flags(n), expected_flags(n);
    std::vector<double> outputs(n * cases), expected(n * cases);
    ResultCache remembered(experiment);
    ResultCache literal(experiment, false);
    for (int round = 0; round < 2; ++round) {
        remembered(codes, flags, outputs);
        literal(codes, expected_flags, expected);
        EXPECT_EQ(flags, expected_flags);
        EXPECT_TRUE(
            std::equal(outputs.begin(), outputs.end(), expected.begin(), [](double x, double y) {
                return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
            }));
    }
}

// Fitness as the rule states it, one chromosome and one case at a time.
std::int32_t literal_fitness(const Experiment& experiment, const double* outputs) {
    const double range = experiment.selection_range;
    std::int32_t total = 0;
    for (std::size_t j = 0; j < experiment.cases.size(); ++j) {
        const double target = experiment.cases[j].target;
        double distance = std::fabs(target - outputs[j]);
        if (experiment.error == "relative") distance = distance / std::fabs(target) * 100.0;
        if (distance <= experiment.precision) distance = 0.0;
        if (distance > range) distance = range;
        total = static_cast<std::int32_t>(total + (range - distance));
    }
    return total;
}

// Four chromosomes at a time and the rest one by one: populations on either side of a multiple
// of four, outputs at and around the range's edge, beyond it, not finite; under every kind of
// error, range and precision.
TEST(ExperimentFitness, EveryChromosomeScoresAsTheRuleStates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {15.0,         15.5, -84.999999, -85.0, 115.0, 115.25, 1e300,
                                        -inf,         inf,  nan,        0.1,   14.9,  100.0,  -0.0,
                                        15.0 - 1e-13, 3.0,  1e-300,     65.75, 214.0, -1e18};
    const struct {
        const char* error;
        std::int32_t range;
        double precision;
    } rules[] = {{"absolute", 100, 0.0}, {"relative", 20, 0.0}, {"absolute", 100, 0.5},
                 {"relative", 20, 2.5},  {"absolute", 7, 6.5},  {"relative", 1000, 999.0}};
    for (const auto& rule : rules) {
        Experiment experiment;
        experiment.cases = {{1.0, 15.0}, {2.0, 3.5}, {3.0, -1.25}};
        experiment.error = rule.error;
        experiment.selection_range = rule.range;
        experiment.precision = rule.precision;
        const auto cases = static_cast<std::size_t>(experiment.case_count());
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
        for (const std::int32_t n : {1, 3, 4, 7, 8, 13, 60}) {
            experiment.population = n;
            std::vector<double> outputs(static_cast<std::size_t>(n) * cases);
            for (double& output : outputs)
                output = values[pick(random)];
            std::vector<char> flags(static_cast<std::size_t>(n), STATUS_VALID);
            if (n > 2) flags[1] = STATUS_FAILED;
            std::vector<std::int32_t> fitness(n);
            std::vector<double> relative(n);
            PopulationStatistics statistics;
            compute_experiment_fitness(experiment, flags, outputs, fitness, relative, statistics);
            std::int32_t best = 0;
            std::int32_t best_index = 0;
            std::int64_t sum = 0;
            for (std::int32_t c = 0; c < n; ++c) {
                const std::int32_t expected =
                    flags[c] == STATUS_VALID ? literal_fitness(experiment, &outputs[c * cases]) : 0;
                EXPECT_EQ(fitness[c], expected) << rule.error << " error, range " << rule.range
                                                << ", population " << n << ", chromosome " << c;
                if (expected >= best) best = expected, best_index = c;
                sum += expected;
            }
            EXPECT_EQ(statistics.best_fitness, best) << "population " << n;
            EXPECT_EQ(statistics.best_index, best_index) << "population " << n;
            EXPECT_EQ(statistics.average_fitness, static_cast<double>(sum) * (1.0 / n));
        }
    }
}

}  // namespace
}  // namespace gep
