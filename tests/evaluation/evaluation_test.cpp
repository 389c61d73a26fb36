/*
 * Checks the gene evaluators against exact numbers and against each other: the grid walk of a
 * decoded gene, the literal evaluator with '?' constants, each function's results and failures,
 * population evaluation with failed chromosomes, and the table evaluator with both linking
 * kernels. The grid walk is the reference throughout; the table must match it bit for bit on
 * random heads, bred populations, every gene of the table and arbitrary bytes. evaluate is the
 * small reference: decode, load the terminal value, walk, read the root. Outputs are compared as
 * bit patterns, so signed zeros and last-bit differences count.
 */
#include "evaluation/evaluation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "breeding_support.hpp"
#include "engine/engine.hpp"
#include "evaluation/decoding.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/gene_table.hpp"
#include "evaluation/grid_evaluator.hpp"

namespace gep {
namespace {

// Outputs as bit patterns, to compare them bit for bit.
std::array<std::uint64_t, FITNESS_CASE_COUNT> bits_of(const CaseValues& values) {
    // Casting the whole case array to 64-bit words makes EXPECT_EQ compare exact bits: 0.0 and
    // -0.0 differ, and NaNs with equal bits compare equal.
    return std::bit_cast<std::array<std::uint64_t, FITNESS_CASE_COUNT>>(values);
}

// A gene's output for one value of a, or nothing when it fails.
std::optional<double> evaluate(const std::string& gene, double a) {
    LevelGrid grid;
    decode_gene(std::span<const char, GENE_LENGTH>(gene.data(), GENE_LENGTH), grid);
    ValueGrid values{};
    load_terminals(grid, values, a);
    if (!evaluate_gene(grid, values)) return std::nullopt;
    // The root's value sits in level 0, cell 0 once the walk has finished.
    return values[0][0];
}

TEST(EvaluateGene, WalksBottomUpWithTheFirstChildOnTheLeft) {
    // With a = 2: '+' takes '*' and a, '*' takes '-' and a, '-' takes a and '/', so ((a - a/a) *
    // a) + a = (2 - 1) * 2 + 2 = 4. The next two show the first child is the left operand (2 / 4
    // and 2 - 4); "/a-" divides by a - a and fails.
    EXPECT_EQ(evaluate("+*a-aa/aaaaaaaa", 2.0), 4.0);
    EXPECT_EQ(evaluate("/a*aaaaaaaaaaaa", 2.0), 0.5);
    EXPECT_EQ(evaluate("-a*aaaaaaaaaaaa", 2.0), -2.0);
    EXPECT_EQ(evaluate("aaaaaaaaaaaaaaa", 7.0), 7.0);
    EXPECT_EQ(evaluate("/a-aaaaaaaaaaaa", 1.0), std::nullopt);
}

// Each `?` of the expressed part reads the constant its domain entry names, in reading order.
TEST(EvaluateGene, QuestionMarksReadTheirGenesConstants) {
    // The classic plan gives ten cases with a = 1 to 10, so outputs[j] belongs to a = j + 1.
    const EnginePlan plan(CLASSIC_EXPERIMENT);  // a = 1..10, genes of 15
    const std::vector<double> constants{2.5, -1.0, 0.0};
    const struct {
        const char* what;
        std::string gene;
        std::vector<std::uint8_t> domain;
        double (*expected)(double a);  // nullptr: fails
    } rows[] = {
        {"root alone", "?aaaaaaaaaaaaaa", {1, 0}, [](double) { return -1.0; }},
        // The level-one `?` is read before the level-two one.
        {"a * (-1) + 2.5", "+*?a?aaaaaaaaaa", {0, 1, 2}, [](double a) { return a * -1.0 + 2.5; }},
        {"a * 2.5 + (-1)", "+*?a?aaaaaaaaaa", {1, 0, 2}, [](double a) { return a * 2.5 + -1.0; }},
        {"past the expression", "a??????????????", {2, 2}, [](double a) { return a; }},
        {"one constant twice", "*??aaaaaaaaaaaa", {0, 0}, [](double) { return 2.5 * 2.5; }},
        {"a / 0", "/a?aaaaaaaaaaaa", {2}, nullptr},
    };
    // The domain entries index constants in the order the '?'s are read. In "+*?a?" with domain
    // {0, 1, 2} the level-one '?' reads constants[0] = 2.5 and the level-two '?' reads
    // constants[1] = -1, giving a * -1 + 2.5; entries past the read '?'s are never used.
    for (const auto& row : rows) {
        // Outputs start at -1 so that the failing row shows they are overwritten.
        std::vector<double> outputs(10, -1.0);
        const bool valid = evaluate_gene_literally(plan, row.gene, row.domain, constants, outputs);
        if (row.expected == nullptr) {
            EXPECT_FALSE(valid) << row.what;
            // A failing gene leaves every output zero, not whatever was there before.
            EXPECT_EQ(outputs, std::vector<double>(10, 0.0)) << row.what;
            continue;
        }
        ASSERT_TRUE(valid) << row.what;
        for (std::size_t j = 0; j < outputs.size(); ++j)
            EXPECT_EQ(outputs[j], row.expected(static_cast<double>(j + 1)))
                << row.what << ", case " << j;
    }
}

// Each row gives a function, its operands and the result, or nullopt for a failure; unary
// functions ignore y. Failures come from domain errors, results beyond the doubles, infinite or
// NaN inputs, '%' on operands that are not whole (7.5, 0.25) or a zero divisor, and 'a', which is
// not a function.
TEST(ApplyFunction, ResultsAndFailures) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        char function;
        double x, y;
        std::optional<double> expected;
    } cases[] = {
        {'Q', 9, 0, 3},
        {'Q', 0, 0, 0},
        {'Q', -0.0, 0, -0.0},
        {'Q', -1, 0, std::nullopt},
        {'F', -1.5, 0, -2},
        {'T', -1.5, 0, -1},
        {'E', 710, 0, std::nullopt},
        {'E', -1000, 0, 0},
        {'L', 0, 0, std::nullopt},
        {'L', -1, 0, std::nullopt},
        {'L', 1, 0, 0},
        {'*', 3, 4, 12},
        {'*', 1e200, 1e200, std::nullopt},
        {'/', 1, 0, std::nullopt},
        {'/', 1, -0.0, std::nullopt},
        {'/', 7, 2, 3.5},
        {'/', 1e308, 1e-10, std::nullopt},
        {'%', 7.5, 2, std::nullopt},
        {'%', -7, 2, -1},
        {'%', 7, -2, 1},
        {'%', -2147483648.0, 1, std::nullopt},
        {'%', 2147483647.0, 2, 1},
        {'%', 5, 0.25, std::nullopt},
        {'%', 5, 0, std::nullopt},
        {'P', 0, -1, std::nullopt},
        {'P', -8, 0.5, std::nullopt},
        {'P', -2, 3, -8},
        {'P', 0, 0, 1},
        {'P', 10, 400, std::nullopt},
        {'+', 1.797693e308, 0, 1.797693e308},
        {'+', 1.7976931e308, 0, std::nullopt},
        {'-', -1.797693e308, 0, -1.797693e308},
        {'-', -1.7976931e308, 0, std::nullopt},
        {'+', 1.7976931348623157e308, 1.7976931348623157e308, std::nullopt},
        {'*', -inf, 1, std::nullopt},
        {'a', 1, 1, std::nullopt},
        {'S', 0, 0, 0},
        {'S', -0.0, 0, -0.0},
        {'S', 1e300, 0, std::sin(1e300)},
        {'S', inf, 0, std::nullopt},
        {'S', std::nan(""), 0, std::nullopt},
        {'C', 0, 0, 1},
        {'C', -1.797693e308, 0, std::cos(-1.797693e308)},
        {'C', -inf, 0, std::nullopt},
        {'N', 0, 0, -0.0},
        {'N', -1.797693e308, 0, 1.797693e308},
        {'N', inf, 0, std::nullopt},
        {'N', std::nan(""), 0, std::nullopt},
        {'I', 4, 0, 0.25},
        {'I', -0.5, 0, -2},
        {'I', 0, 0, std::nullopt},
        {'I', -0.0, 0, std::nullopt},
        {'I', 1e-309, 0, std::nullopt},  // beyond the largest double
        {'I', 1e-308, 0, 1.0 / 1e-308},
        {'I', inf, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // The preset value is only looked at when the call succeeds, so a failing call may leave
        // anything in it.
        double result = 12345.0;
        const bool valid = apply_function(c.function, c.x, c.y, result);
        EXPECT_EQ(valid, c.expected.has_value()) << c.function << " " << c.x << " " << c.y;
        if (valid && c.expected) {
            EXPECT_EQ(result, *c.expected) << c.function << " " << c.x << " " << c.y;
            // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked on its own: Q of -0.0
            // must give -0.0 and N of 0 must give -0.0.
            EXPECT_EQ(std::signbit(result), std::signbit(*c.expected));
        }
    }
}

// Symbols and codes are kept in step position by position, since the evaluators below read one or
// the other.
Population population_of(const std::string& first_gene) {
    Population population;
    population.symbols.fill('a');
    std::copy(first_gene.begin(), first_gene.end(), population.symbols.begin());
    for (int p = 0; p < IMAGE_LENGTH; ++p)
        symbol_to_code(population.symbols[p], population.codes[p]);
    return population;
}

TEST(EvaluatePopulation, FailureStopsTheChromosomeAndZeroesItsOutputs) {
    // Chromosome 0's first gene divides by a - a; every other gene is the lone terminal.
    const Population population = population_of("/a-aaaaaaaaaaaa");
    auto grids = std::make_unique<PopulationGrids>();
    auto values = std::make_unique<PopulationValueGrids>();
    auto tables = std::make_unique<EvaluationTables>();
    decode_population(population.symbols, *grids, *values);
    evaluate_population(*grids, *values, *tables);
    // The one failing gene fails the whole chromosome, and all its outputs are zero: the
    // chromosome's and every gene's, even the genes that did not fail.
    EXPECT_EQ(tables->flags[0], STATUS_FAILED);
    for (int j = 0; j < FITNESS_CASE_COUNT; ++j) {
        EXPECT_EQ(tables->chromosome_outputs[0][j], 0.0);
        for (int g = 0; g < GENES_PER_CHROMOSOME; ++g)
            EXPECT_EQ(tables->gene_outputs[0][g][j], 0.0);
    }
    for (int c = 1; c < POPULATION_SIZE; ++c) {
        EXPECT_EQ(tables->flags[c], STATUS_VALID);
        for (int j = 0; j < FITNESS_CASE_COUNT; ++j) {
            // Six lone-terminal genes add up to six times the input.
            EXPECT_EQ(tables->chromosome_outputs[c][j], 6 * FITNESS_CASES.inputs[j]);
        }
    }
    // The next evaluation starts every chromosome valid again.
    const Population healed = population_of("+aaaaaaaaaaaaaa");
    // The same grids, values and tables are reused, so no failure may carry over from the last
    // call.
    decode_population(healed.symbols, *grids, *values);
    evaluate_population(*grids, *values, *tables);
    EXPECT_EQ(tables->flags[0], STATUS_VALID);
    // Case 1 has a = 2: the first gene gives a + a = 4 and the five lone terminals give 10.
    EXPECT_EQ(tables->chromosome_outputs[0][1], 2 * 2 + 5 * 2);
}

// Evaluates with both and returns how many chromosomes failed.
int expect_same_evaluation(const Population& population, GridEvaluator& grid, TableEvaluator& table,
                           const std::string& where) {
    StatusFlags grid_flags, table_flags;
    auto grid_outputs = std::make_unique<ChromosomeOutputTable>();
    auto table_outputs = std::make_unique<ChromosomeOutputTable>();
    // Both evaluators are called for generation 0, each into its own flags and outputs.
    grid(0, population, grid_flags, *grid_outputs);
    table(0, population, table_flags, *table_outputs);
    EXPECT_EQ(grid_flags, table_flags) << where;
    for (int c = 0; c < POPULATION_SIZE; ++c) {
        EXPECT_EQ(bits_of((*grid_outputs)[c]), bits_of((*table_outputs)[c]))
            << where << ", chromosome " << c;
    }
    // The failure count lets callers check that failing chromosomes were really among those
    // compared.
    return static_cast<int>(std::count(grid_flags.begin(), grid_flags.end(), STATUS_FAILED));
}

// The table evaluation must agree bit for bit with the grid walk: on random heads (terminal
// roots, divisions by zero subtrees, few symbols so that genes repeat) and on populations as
// breeding leaves them.
TEST(TableEvaluation, AgreesWithTheGridWalkBitForBit) {
    GridEvaluator grid;
    TableEvaluator table;
    RandomSource random(31337);
    auto population = std::make_unique<Population>();
    // The last alphabet holds codes no symbol has, and puts functions into tails too: such genes
    // are read from the symbol image.
    const std::vector<SymbolCode> alphabets[] = {
        {1, 2, 3, 4, 5}, {3, 4, 5}, {1, 2, 5}, {4, 5}, {0, 1, 2, 3, 4, 5, 5, 5, 6, 255}};
    int failures = 0;
    for (int round = 0; round < 250; ++round) {
        const auto& alphabet = alphabets[round % 5];
        // Every fifth round is wild: random codes in the tails too, taken from the alphabet with
        // codes no symbol has.
        const bool wild = round % 5 == 4;
        for (int p = 0; p < IMAGE_LENGTH; ++p) {
            const int last = static_cast<int>(alphabet.size()) - 1;
            // Otherwise only head positions (p % GENE_LENGTH below HEAD_LENGTH) are drawn, and
            // tails are all terminal.
            population->codes[p] = p % GENE_LENGTH < HEAD_LENGTH || wild
                                       ? alphabet[random.random_in_range(0, last)]
                                       : TERMINAL_CODE;
        }
        // The image is prefilled with 'a' before translate_codes writes it from the codes.
        population->symbols.fill('a');
        translate_codes(population->codes, population->symbols);
        // known is reset to NOTHING_KNOWN each round, as the codes were all just rewritten.
        population->known = NOTHING_KNOWN;
        failures +=
            expect_same_evaluation(*population, grid, table, "round " + std::to_string(round));
    }
    EXPECT_GT(failures, 0) << "the random heads should include failing chromosomes";

    // Populations as breeding leaves them: each generation is compared, then scored and bred from
    // the table's own results.
    for (const std::uint32_t seed : {5u, 6u}) {
        RandomSource breeding(seed);
        create_population(breeding, *population);
        for (int generation = 0; generation < 100; ++generation) {
            expect_same_evaluation(*population, grid, table,
                                   "generation " + std::to_string(generation));
            StatusFlags flags;
            ChromosomeOutputTable outputs;
            FitnessTable fitness;
            RelativeFitnessTable relative;
            PopulationStatistics statistics;
            table(generation, *population, flags, outputs);
            compute_fitness(flags, outputs, fitness, statistics);
            compute_population_statistics(fitness, relative, statistics);
            // The run stops early once the average fitness is zero.
            if (statistics.average_fitness == 0.0) break;
            breed_in_place(*population, fitness, statistics, breeding);
        }
    }
}

// The linking in SSE2 and in AVX2 gives the grid walk's flags and totals bit for bit, with every
// gene of the table in some chromosome: all 5^7 in order, then as many drawn at random so that
// genes meet others, and a few populations with genes outside the table.
TEST(TableEvaluation, BothLinkingKernelsGiveTheGridWalksTotals) {
    // SSE2 is always checked; AVX2 only where the processor has it.
    std::vector<Kernels> kernels = {Kernels::Sse2};
    if (avx2_available()) kernels.push_back(Kernels::Avx2);
    GridEvaluator grid;
    auto population = std::make_unique<Population>();
    StatusFlags expected_flags, flags;
    auto expected = std::make_unique<ChromosomeOutputTable>();
    auto outputs = std::make_unique<ChromosomeOutputTable>();
    RandomSource random(8128);
    // Two draws of 0 to 32767 make a 30-bit number, reduced modulo TABLE_GENE_COUNT; high = 1 and
    // low = 5 give 32773 before the reduction.
    const auto random_gene = [&random] {
        const std::int32_t high = random.random_in_range(0, 32767);
        return (high * 32768 + random.random_in_range(0, 32767)) % TABLE_GENE_COUNT;
    };
    int failed = 0;
    // Each pass fills one whole population of POPULATION_SIZE * GENES_PER_CHROMOSOME genes. n
    // counts genes across passes: first every table gene in order, then random ones up to twice
    // the table, then three image lengths more of random genes, some with tail functions.
    for (std::int32_t first = 0; first < 2 * TABLE_GENE_COUNT + 3 * IMAGE_LENGTH;
         first += POPULATION_SIZE * GENES_PER_CHROMOSOME) {
        for (std::int32_t k = 0; k < POPULATION_SIZE * GENES_PER_CHROMOSOME; ++k) {
            const std::int32_t n = first + k;
            auto gene = table_gene(n < TABLE_GENE_COUNT ? n : random_gene());
            // Past twice the table, every seventh gene gets a function in its tail.
            if (n >= 2 * TABLE_GENE_COUNT && k % 7 == 0)
                gene[HEAD_LENGTH + k % TAIL_LENGTH] = "+-*/"[k % 4];
            for (std::int32_t p = 0; p < GENE_LENGTH; ++p) {
                population->symbols[k * GENE_LENGTH + p] = gene[p];
                // Codes come from CODE_OF_SYMBOL so the code view and the symbol view hold the
                // same gene.
                population->codes[k * GENE_LENGTH + p] =
                    CODE_OF_SYMBOL[static_cast<unsigned char>(gene[p])];
            }
        }
        // The grid walk gives the expected flags and outputs, and each kernel must reproduce them
        // exactly.
        grid(0, *population, expected_flags, *expected);
        failed += static_cast<int>(
            std::count(expected_flags.begin(), expected_flags.end(), STATUS_FAILED));
        for (const Kernels kernel : kernels) {
            evaluate_population_by_table(*population, flags, *outputs, kernel);
            ASSERT_EQ(flags, expected_flags) << "genes from " << first;
            for (int c = 0; c < POPULATION_SIZE; ++c) {
                ASSERT_EQ(bits_of((*outputs)[c]), bits_of((*expected)[c]))
                    << "genes from " << first << ", chromosome " << c
                    << (kernel == Kernels::Avx2 ? ", AVX2" : ", SSE2");
            }
        }
    }
    EXPECT_GT(failed, 0) << "failed chromosomes must be among them";
    // Skipping comes after the checks, so SSE2 is still tested and the missing AVX2 run still
    // shows in the report.
    if (!avx2_available()) GTEST_SKIP() << "no AVX2 on this processor; SSE2 checked alone";
}

// Whatever the bytes, the table's answer is the grid walk's answer for that very gene.
TEST(TableEvaluation, AnyBytesGetTheGridWalksAnswer) {
    const std::string alphabet("*+-/aQFTELP%#\0", 14);
    RandomSource random(4711);
    // Fixed genes first: all NUL bytes, a plain tree, that tree with functions past its end, a
    // division by zero, and a chain of unary functions.
    std::vector<std::string> genes = {std::string(GENE_LENGTH, '\0'), "+*a-aa/aaaaaaaa",
                                      "+*a-aa/aa*/-+aa", "/a-aaaaaaaaaaaa", "QQQQQQQaaaaaaaa"};
    for (int i = 0; i < 3000; ++i) {
        std::string gene(GENE_LENGTH, 'a');
        const int top = i % 2 == 0 ? 4 : 13;  // half of them from the symbol table alone
        // One gene in three gets random symbols along its whole length; the rest only in the head,
        // with a tail of 'a'.
        for (int k = 0; k < (i % 3 == 0 ? GENE_LENGTH : HEAD_LENGTH); ++k) {
            gene[k] = alphabet[random.random_in_range(0, top)];
        }
        genes.push_back(gene);
    }
    for (const std::string& gene : genes) {
        const GeneResult looked_up = look_up_gene(GeneSymbols(gene.data(), GENE_LENGTH));
        bool failed = false;
        // Cases are walked until the first failure; outputs are compared only while both sides
        // succeeded, and then whether each failed must agree.
        for (int j = 0; j < FITNESS_CASE_COUNT && !failed; ++j) {
            const auto walked = evaluate(gene, FITNESS_CASES.inputs[j]);
            failed = !walked.has_value();
            if (walked && !looked_up.failed) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(*walked),
                          std::bit_cast<std::uint64_t>(looked_up.outputs[j]))
                    << gene;
            }
        }
        ASSERT_EQ(looked_up.failed, failed) << gene;
    }
}

// Every gene a population can hold (seven head symbols, a tail of terminals): the table must give
// the grid walk's answer, bit for bit, for all 5^7 of them.
TEST(GeneEvaluation, EveryPossibleGeneAgreesWithTheGridWalk) {
    std::int32_t gene_count = 1;
    // gene_count becomes SYMBOL_COUNT to the power HEAD_LENGTH, 5^7 = 78125.
    for (std::int32_t k = 0; k < HEAD_LENGTH; ++k)
        gene_count *= SYMBOL_COUNT;
    std::string gene(GENE_LENGTH, 'a');
    std::int32_t failures = 0;
    for (std::int32_t index = 0; index < gene_count; ++index) {
        // The index is written in base SYMBOL_COUNT, lowest digit at head position 0: index 7
        // gives digits 2, 1, 0, 0, … and so characters[2], characters[1], characters[0], ….
        for (std::int32_t k = 0, rest = index; k < HEAD_LENGTH; ++k, rest /= SYMBOL_COUNT)
            gene[k] = SYMBOL_TABLE.characters[rest % SYMBOL_COUNT];
        const GeneSymbols symbols(gene.data(), GENE_LENGTH);
        const GeneResult walked = evaluate_gene_by_grid(symbols);
        // The loop runs over a one-element list: just the table lookup.
        for (const GeneResult& result : {look_up_gene(symbols)}) {
            ASSERT_EQ(result.failed, walked.failed) << gene;
            ASSERT_EQ(bits_of(result.outputs), bits_of(walked.outputs)) << gene;
        }
        // A failed walk adds one to the count.
        failures += walked.failed;
    }
    EXPECT_GT(failures, 1000) << "divisions by zero and overflows should be among them";
    // Genes that differ only past the end of their tree share a result, and so do equal
    // expressions: far fewer results than genes.
    EXPECT_LT(distinct_gene_results(), std::size_t{4096});
}

}  // namespace
}  // namespace gep
