// Which experiments can run: every refusal rule just kept and just broken, and the warnings.
#include "experiment/experiment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "experiment/experiment_file.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// A std::string: assigned from the literal in these rows, g++ 12 warns of a copy beyond any
// object's size.
const std::string Q_ALONE = "Q";

// Shapes small enough for the largest populations: one gene of head 1, no operator that needs
// a longer head or more genes.
void one_short_gene(Experiment& e) {
    // One gene, so gene transposition, which is refused below with 1 gene, must be off.
    e.genes = 1;
    // Head 1 is the smallest head refusal allows. It keeps the chromosome short enough for the
    // largest populations tried.
    e.head = 1;
    // RIS is refused with head 2 in the rows below, so with head 1 it must be off.
    e.ris_count = 0;
    // IS is refused when the head is too short for its lengths, so it is off here as well.
    e.is_count = 0;
    // With genes = 1 a nonzero count is refused under "genes", as the "gene transposition with 1
    // gene" row shows.
    e.gene_transposition_count = 0;
}

// The ris, is and gene transposition counts may reach N, so a small N makes the rows for N and N +
// 1 cheap to write.
void population_of_7(Experiment& e) {
    // With N = 7, N/2 in whole numbers is 3. That is why one_point_pairs 3 passes and 4 is
    // refused.
    e.population = 7;
    // Lowered to 3, the largest pair count that a population of 7 allows.
    e.gene_recombination_pairs = 3;
}

// Two variables x and y with cases for them.
void over_x_and_y(Experiment& e) {
    // Two variables: x is each case's a, and y is the first of its others.
    e.variables = "xy";
    // Each case is {a, target, others}. The targets are x + y: 1 + 2 = 3 and 2 + 3 = 5.
    e.cases = {{1.0, 3.0, {2.0}}, {2.0, 5.0, {3.0}}};
}

// Replaces all cases with n copies of a = 1, target = 2, for rows that test only the number of
// cases.
void cases_count(Experiment& e, std::int32_t n) {
    // n is a whole number, cast to size_t. The rows use 1 and 2.
    e.cases.assign(static_cast<std::size_t>(n), ExperimentCase{1.0, 2.0});
}

// Each row starts from a default Experiment and applies one change. A row either must run, or must
// be refused with a message that opens with the key it names. Rows come in pairs across a rule's
// boundary, one just inside it and one just outside.
TEST(Refusal, EveryRuleJustKeptAndJustBroken) {
    // Used for both signs; -inf is written where the negative infinity matters.
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A quiet NaN, for both target values and precision.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The table of rows that the loop at the end applies.
    const struct {
        const char* what;
        // Captureless lambdas convert to this plain function pointer, so every change fits in one
        // table.
        void (*change)(Experiment&);
        // Checked as a prefix "key: " of the refusal, so the message may go on to say anything
        // after it.
        const char* key;  // the key the refusal names; nullptr when the experiment can run
    } rows[] = {
        {"classic", [](Experiment&) {}, nullptr},
        {"runs 1", [](Experiment& e) { e.runs = 1; }, nullptr},
        {"runs 0", [](Experiment& e) { e.runs = 0; }, "runs"},
        {"generations 1", [](Experiment& e) { e.generations = 1; }, nullptr},
        {"generations 0", [](Experiment& e) { e.generations = 0; }, "generations"},
        {"genes 1", [](Experiment& e) { e.genes = 1, e.gene_transposition_count = 0; }, nullptr},
        {"genes 0", [](Experiment& e) { e.genes = 0, e.gene_transposition_count = 0; }, "genes"},
        {"head 1", [](Experiment& e) { e.head = 1, e.ris_count = e.is_count = 0; }, nullptr},
        {"head 0", [](Experiment& e) { e.head = 0, e.ris_count = e.is_count = 0; }, "head"},
        {"one case", [](Experiment& e) { cases_count(e, 1); }, nullptr},
        {"no case", [](Experiment& e) { e.cases.clear(); }, "cases"},
        {"linear scaling, 2 cases",
         [](Experiment& e) { cases_count(e, 2), e.linear_scaling = true; }, nullptr},
        {"held-out cases",
         [](Experiment& e) {
             // Held-out cases take the same {a, target} shape as the cases. With one variable, two
             // numbers each are enough.
             e.test_cases = {{11, 0.5}, {-2, 3}};
         },
         nullptr},
        {"a held-out case at infinity",
         [](Experiment& e) {
             // Only the a of the second case is infinite, so every held-out case is checked, not
             // just the first.
             e.test_cases = {{11, 0.5}, {inf, 3}};
         },
         "test_cases"},
        {"a held-out case of two variables",
         [](Experiment& e) {
             // One extra value in others, for an experiment that has one variable, is refused
             // under test_cases.
             e.test_cases = {{11, 0.5, {2.0}}};
         },
         "test_cases"},
        {"linear scaling, one case",
         [](Experiment& e) { cases_count(e, 1), e.linear_scaling = true; }, "linear_scaling"},
        {"a case at infinity", [](Experiment& e) { e.cases[3].a = -inf; }, "cases"},
        {"a target NaN", [](Experiment& e) { e.cases[9].target = nan; }, "cases"},
        {"population 1",
         [](Experiment& e) {
             // Starts from the short gene, so that only the population limits remain to check.
             one_short_gene(e);
             // A population of a single chromosome is allowed.
             e.population = 1;
             // Mutation is counted in points, not chromosomes, so 1 is allowed with N = 1.
             e.mutation_points = 1;
             // With N = 1, N/2 is 0, so both pair counts must be 0.
             e.one_point_pairs = e.gene_recombination_pairs = 0;
         },
         nullptr},
        {"population 0", [](Experiment& e) { one_short_gene(e), e.population = 0; }, "population"},
        {"restart_after 0", [](Experiment& e) { e.restart_after = 0; }, nullptr},
        {"restart_after -1", [](Experiment& e) { e.restart_after = -1; }, "restart_after"},
        {"tournament_size N", [](Experiment& e) { e.tournament_size = 60; }, nullptr},
        {"tournament_size N + 1", [](Experiment& e) { e.tournament_size = 61; }, "tournament_size"},
        {"tournament_size -1", [](Experiment& e) { e.tournament_size = -1; }, "tournament_size"},
        // Q alone: genes of 8 (head 7, tail 1), chromosomes of 32; the image holds 10^8 codes.
        {"N x L 10^8",
         [](Experiment& e) { e.functions = Q_ALONE, e.genes = 4, e.population = 3'125'000; },
         nullptr},
        {"N x L 10^8 + 32",
         [](Experiment& e) { e.functions = Q_ALONE, e.genes = 4, e.population = 3'125'001; },
         "population"},
        // One case: 10 x N x 2^30 reaches 2^53 at 10 x N = 2^23.
        {"10 N M C = 2^53 - 40 * 2^30",
         [](Experiment& e) {
             // 10 × 838,860 = 8,388,600, which stays below 2^23 = 8,388,608, so the product with
             // one case and a selection range of 2^30 stays within the bound.
             one_short_gene(e), e.population = 838'860, cases_count(e, 1);
             // 2^30 as the selection range, M in the row's name.
             e.selection_range = 1 << 30;
         },
         nullptr},
        {"10 N M C above 2^53",
         [](Experiment& e) {
             // 10 × 838,861 = 8,388,610, just past 2^23, so this population is one chromosome too
             // many and is refused under population, not selection_range.
             one_short_gene(e), e.population = 838'861, cases_count(e, 1);
             // The same range as the row that passes, so the population alone crosses the bound.
             e.selection_range = 1 << 30;
         },
         "population"},
        {"M C = 2147483640", [](Experiment& e) { e.selection_range = 214'748'364; }, nullptr},
        {"M C = 2147483650", [](Experiment& e) { e.selection_range = 214'748'365; },
         "selection_range"},
        {"selection range 1", [](Experiment& e) { e.selection_range = 1; }, nullptr},
        {"selection range 0", [](Experiment& e) { e.selection_range = 0; }, "selection_range"},
        {"precision just below M", [](Experiment& e) { e.precision = 99.999; }, nullptr},
        {"precision M", [](Experiment& e) { e.precision = 100; }, "precision"},
        {"precision below 0", [](Experiment& e) { e.precision = -0.001; }, "precision"},
        {"precision NaN", [](Experiment& e) { e.precision = nan; }, "precision"},
        {"precision infinite", [](Experiment& e) { e.precision = inf; }, "precision"},
        {"relative error", [](Experiment& e) { e.error = "relative"; }, nullptr},
        {"an unknown error", [](Experiment& e) { e.error = "squared"; }, "error"},
        {"relative error, a target 0",
         [](Experiment& e) { e.error = "relative", e.cases[2].target = -0.0; }, "cases"},
        {"absolute error, a target 0", [](Experiment& e) { e.cases[2].target = 0.0; }, nullptr},
        {"the chain in another order",
         [](Experiment& e) {
             // All eight steps, each once, in a new order. Any order passes; only a repeat, an
             // unknown name, or a left-out step with a nonzero count is refused.
             e.chain = {"gene_recombination", "two_point", "one_point", "gene_transposition",
                        "inversion",          "mutation",  "is",        "ris"};
         },
         nullptr},
        {"a chain step twice",
         [](Experiment& e) { e.chain.push_back("mutation"), e.mutation_points = 0; }, "chain"},
        {"an unknown chain step", [](Experiment& e) { e.chain.push_back("crossover"); }, "chain"},
        {"a step left out with count 0",
         [](Experiment& e) { e.chain.erase(e.chain.begin()), e.ris_count = 0; }, nullptr},
        {"a step left out with a count", [](Experiment& e) { e.chain.erase(e.chain.begin()); },
         "ris_count"},
        {"an empty chain, every count 0",
         [](Experiment& e) {
             // With no step in the chain, every operator's count must be 0. Any one left nonzero
             // would be refused under its own key.
             e.chain.clear();
             // A step left out is refused under its count, not under the chain, as the "a step
             // left out with a count" row shows.
             e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
             // The pair counts belong to the same rule as the other counts.
             e.one_point_pairs = e.gene_recombination_pairs = 0;
         },
         nullptr},
        {"inversion of every chromosome", [](Experiment& e) { e.inversion_count = 60; }, nullptr},
        {"inversion of more than N", [](Experiment& e) { e.inversion_count = 61; },
         "inversion_count"},
        {"inversion with head 2",
         [](Experiment& e) { e.head = 2, e.ris_count = e.is_count = 0, e.inversion_count = 1; },
         nullptr},
        {"inversion with head 1",
         [](Experiment& e) { e.head = 1, e.ris_count = e.is_count = 0, e.inversion_count = 1; },
         "head"},
        {"two-point, every chromosome paired", [](Experiment& e) { e.two_point_pairs = 30; },
         nullptr},
        {"two-point, more pairs than N/2", [](Experiment& e) { e.two_point_pairs = 31; },
         "two_point_pairs"},
        // Q alone with head 1: genes of 2 positions.
        {"two-point over 4 positions",
         [](Experiment& e) {
             // one_short_gene sets genes to 1, so genes = 2 must come after it in this comma
             // sequence. Two genes of 2 positions give 4 positions for the two cut points.
             one_short_gene(e), e.genes = 2, e.functions = Q_ALONE, e.two_point_pairs = 1;
         },
         nullptr},
        {"two-point over 2 positions",
         [](Experiment& e) { one_short_gene(e), e.functions = Q_ALONE, e.two_point_pairs = 1; },
         "two_point_pairs"},
        {"two-point count -1", [](Experiment& e) { e.two_point_pairs = -1; }, "two_point_pairs"},
        {"inversion count -1", [](Experiment& e) { e.inversion_count = -1; }, "inversion_count"},
        {"all 11 functions", [](Experiment& e) { e.functions = "QFTEL*/%P+-"; }, nullptr},
        {"12 functions", [](Experiment& e) { e.functions = "QFTEL*/%P+-*"; }, "functions"},
        {"no function", [](Experiment& e) { e.functions = ""; }, "functions"},
        {"a repeated function", [](Experiment& e) { e.functions = "+-+"; }, "functions"},
        {"the terminal as a function", [](Experiment& e) { e.functions = "+a"; }, "functions"},
        {"a character outside the library", [](Experiment& e) { e.functions = "+^"; }, "functions"},
        {"a lower-case function", [](Experiment& e) { e.functions = "q+"; }, "functions"},
        {"counts 0",
         [](Experiment& e) {
             // Every step stays in the chain but does nothing. A zero count is allowed for each of
             // them.
             e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
             // Both pair counts are included, so no operator of the default chain is left active.
             e.one_point_pairs = e.gene_recombination_pairs = 0;
         },
         nullptr},
        {"ris_count -1", [](Experiment& e) { e.ris_count = -1; }, "ris_count"},
        {"is_count -1", [](Experiment& e) { e.is_count = -1; }, "is_count"},
        {"gene_transposition_count -1", [](Experiment& e) { e.gene_transposition_count = -1; },
         "gene_transposition_count"},
        {"mutation_points -1", [](Experiment& e) { e.mutation_points = -1; }, "mutation_points"},
        {"one_point_pairs -1", [](Experiment& e) { e.one_point_pairs = -1; }, "one_point_pairs"},
        {"gene_recombination_pairs -1", [](Experiment& e) { e.gene_recombination_pairs = -1; },
         "gene_recombination_pairs"},
        {"mutation points without bound", [](Experiment& e) { e.mutation_points = 1000000; },
         nullptr},
        {"ris_count N", [](Experiment& e) { population_of_7(e), e.ris_count = 7; }, nullptr},
        {"ris_count N+1", [](Experiment& e) { population_of_7(e), e.ris_count = 8; }, "ris_count"},
        {"is_count N", [](Experiment& e) { population_of_7(e), e.is_count = 7; }, nullptr},
        {"is_count N+1", [](Experiment& e) { population_of_7(e), e.is_count = 8; }, "is_count"},
        {"gene_transposition_count N",
         [](Experiment& e) { population_of_7(e), e.gene_transposition_count = 7; }, nullptr},
        {"gene_transposition_count N+1",
         [](Experiment& e) { population_of_7(e), e.gene_transposition_count = 8; },
         "gene_transposition_count"},
        {"one_point_pairs N/2", [](Experiment& e) { population_of_7(e), e.one_point_pairs = 3; },
         nullptr},
        {"one_point_pairs N/2+1", [](Experiment& e) { population_of_7(e), e.one_point_pairs = 4; },
         "one_point_pairs"},
        {"gene_recombination_pairs N/2", [](Experiment& e) { e.gene_recombination_pairs = 30; },
         nullptr},
        {"gene_recombination_pairs N/2+1", [](Experiment& e) { e.gene_recombination_pairs = 31; },
         "gene_recombination_pairs"},
        {"no RIS length", [](Experiment& e) { e.ris_lengths.clear(); }, "ris_lengths"},
        {"no IS length", [](Experiment& e) { e.is_lengths.clear(); }, "is_lengths"},
        {"32768 RIS lengths", [](Experiment& e) { e.ris_lengths.assign(32768, 1); }, nullptr},
        {"32769 RIS lengths", [](Experiment& e) { e.ris_lengths.assign(32769, 1); }, "ris_lengths"},
        {"32769 IS lengths", [](Experiment& e) { e.is_lengths.assign(32769, 1); }, "is_lengths"},
        {"an RIS length 0",
         [](Experiment& e) {
             // The first length is valid and the second is 0, so every entry is checked, not only
             // the first.
             e.ris_lengths = {1, 0};
         },
         "ris_lengths"},
        {"an IS length -1",
         [](Experiment& e) {
             // A negative first entry, refused as below 1 like 0.
             e.is_lengths = {-1, 2};
         },
         "is_lengths"},
        // Length tables are checked even when their operator is off.
        {"an unused RIS length 0", [](Experiment& e) { e.ris_count = 0, e.ris_lengths = {0}; },
         "ris_lengths"},
        {"RIS with head 3", [](Experiment& e) { e.head = 3, e.is_count = 0; }, nullptr},
        {"RIS with head 2", [](Experiment& e) { e.head = 2, e.is_count = 0; }, "head"},
        {"head 2 without RIS", [](Experiment& e) { e.head = 2, e.ris_count = e.is_count = 0; },
         nullptr},
        {"RIS length = head",
         [](Experiment& e) {
             // IS is turned off so that only RIS limits the head. An RIS length equal to the head,
             // 3, passes.
             e.head = 3, e.is_count = 0, e.ris_lengths = {1, 3};
         },
         nullptr},
        {"RIS length = head + 1",
         [](Experiment& e) {
             // One past the head, so this is refused under ris_lengths rather than head.
             e.head = 3, e.is_count = 0, e.ris_lengths = {1, 4};
         },
         "ris_lengths"},
        // Q alone, head 7: tail 1, so the tail plus 2 (3) binds before the head does.
        {"RIS length = tail + 2", [](Experiment& e) { e.functions = Q_ALONE, e.ris_lengths = {3}; },
         nullptr},
        {"RIS length = tail + 3", [](Experiment& e) { e.functions = Q_ALONE, e.ris_lengths = {4}; },
         "ris_lengths"},
        {"long RIS lengths without RIS",
         [](Experiment& e) { e.ris_count = 0, e.ris_lengths = {50}; }, nullptr},
        {"IS with head = longest + 2", [](Experiment& e) { e.head = 5; }, nullptr},
        {"IS with head = longest + 1", [](Experiment& e) { e.head = 4; }, "head"},
        {"IS length 1 with head 3", [](Experiment& e) { e.head = 3, e.is_lengths = {1}; }, nullptr},
        {"long IS lengths without IS", [](Experiment& e) { e.is_count = 0, e.is_lengths = {50}; },
         nullptr},
        {"gene transposition with 2 genes", [](Experiment& e) { e.genes = 2; }, nullptr},
        {"gene transposition with 1 gene", [](Experiment& e) { e.genes = 1; }, "genes"},
        {"all 15 functions", [](Experiment& e) { e.functions = "QFTEL*/%P+-SCNI"; }, nullptr},
        {"two variables", over_x_and_y, nullptr},
        {"no variable", [](Experiment& e) { e.variables = ""; }, "variables"},
        {"a capital variable", [](Experiment& e) { over_x_and_y(e), e.variables = "xY"; },
         "variables"},
        {"a digit as a variable", [](Experiment& e) { over_x_and_y(e), e.variables = "x1"; },
         "variables"},
        {"a repeated variable", [](Experiment& e) { over_x_and_y(e), e.variables = "xx"; },
         "variables"},
        {"a case with one value too few",
         [](Experiment& e) { over_x_and_y(e), e.cases[1].others = {}; }, "cases"},
        {"a case with one value too many",
         [](Experiment& e) {
             // With two variables a case needs a and one other. Two others make one value too
             // many.
             over_x_and_y(e), e.cases[0].others = {2.0, 4.0};
         },
         "cases"},
        {"two values for one variable", [](Experiment& e) { e.cases[2].others = {1.0}; }, "cases"},
        {"a second variable at infinity",
         [](Experiment& e) { over_x_and_y(e), e.cases[1].others[0] = inf; }, "cases"},
        {"26 variables",
         [](Experiment& e) {
             // All 26 lowercase letters, each once, as variables.
             e.variables = "abcdefghijklmnopqrstuvwxyz";
             // a takes 1.0, and the 25 others take 0.5 each, so one case has a value for every
             // letter.
             e.cases = {{1.0, 2.0, std::vector<double>(25, 0.5)}};
         },
         nullptr},
        {"digit and letter constants",
         [](Experiment& e) {
             // Constants may be named by digits or by lowercase letters. A value of 0.0 is
             // allowed.
             e.constants = {{'1', 1.0}, {'k', -2.5}, {'0', 0.0}};
         },
         nullptr},
        {"36 terminals: every letter and digit",
         [](Experiment& e) {
             // All 15 functions of the library, together with the 36 terminals below.
             e.functions = "QFTEL*/%P+-SCNI";
             // The 26 letters, so no letter is left for a constant.
             e.variables = "abcdefghijklmnopqrstuvwxyz";
             // One case carries all 26 values, and the target is 2.0.
             e.cases = {{1.0, 2.0, std::vector<double>(25, 0.5)}};
             // Adds the ten digits '0' to '9' as constants, for 26 + 10 = 36 terminals in all.
             for (char d = '0'; d <= '9'; ++d)
                 e.constants.push_back({d, 1.0});
         },
         nullptr},
        {"a constant named as the variable",
         [](Experiment& e) {
             // 'a' is the default's single variable, so a constant may not take its name.
             e.constants = {{'a', 1.0}};
         },
         "constants"},
        {"a constant named as another",
         [](Experiment& e) {
             // The second '2' repeats the first, whatever its value.
             e.constants = {{'2', 1.0}, {'2', 3.0}};
         },
         "constants"},
        {"a constant named as a function",
         [](Experiment& e) {
             // 'S' is one of the library's functions, and a constant may not share a function's
             // name.
             e.constants = {{'S', 1.0}};
         },
         "constants"},
        {"a constant named #",
         [](Experiment& e) {
             // Neither a lowercase letter nor a digit.
             e.constants = {{'#', 1.0}};
         },
         "constants"},
        {"a capital constant",
         [](Experiment& e) {
             // Capital letters are refused as constant names, as they are for variables.
             e.constants = {{'K', 1.0}};
         },
         "constants"},
        {"a constant of value infinity",
         [](Experiment& e) {
             // An infinite value is refused, whatever the name.
             e.constants = {{'k', -inf}};
         },
         "constants"},
        {"a constant of value NaN",
         [](Experiment& e) {
             // A NaN value is refused as well, since it is not finite.
             e.constants = {{'k', nan}};
         },
         "constants"},
        {"a constant at the largest double",
         [](Experiment& e) {
             // The largest finite double passes: the value is checked for being finite, not for
             // its size.
             e.constants = {{'k', std::numeric_limits<double>::max()}};
         },
         nullptr},
    };
    // Every row starts from a fresh default Experiment, so no row's change carries into the next.
    for (const auto& row : rows) {
        // The default experiment, which the "classic" row shows can run.
        Experiment e;
        // Applies the row's single change on top of the defaults.
        row.change(e);
        // refusal gives std::nullopt for an experiment that can run, and a message otherwise.
        const auto why = refusal(e);
        // A null key means the experiment must run, so any refusal fails the row.
        if (row.key == nullptr) {
            // The refusal would be printed on failure, showing which rule fired.
            EXPECT_EQ(why, std::nullopt) << row.what;
        } else {
            // ASSERT here stops before *why is read for a row that was not refused.
            ASSERT_TRUE(why.has_value()) << row.what;
            // rfind from position 0 tests for a prefix, so the message must open with exactly
            // "key: ". A key that merely appears later does not pass.
            EXPECT_EQ(why->rfind(std::string(row.key) + ": ", 0), 0u) << row.what << ": " << *why;
        }
    }
}

// A case at zero together with a function that divides draws one warning. It is not a refusal:
// warnings are returned apart from refusal and the experiment can still run.
TEST(Warnings, ACaseAtZeroWithADivision) {
    // Each row gives the functions, the a of a single case, and the number of warnings expected.
    const struct {
        const char* what;
        // The division-type functions checked here are /, % and I. None of "+-*QL" counts as one.
        std::string functions;
        // Negative zero counts as zero, while 1e-300, however small, does not.
        double a;
        // At most one warning is expected in these rows, since only one case is moved to zero.
        std::size_t warnings;
    } rows[] = {
        {"/ and a = 0", "+/", 0.0, 1},
        {"% and a = -0.0", "%*", -0.0, 1},
        {"/ without a case at 0", "+/", 1e-300, 0},
        {"a = 0 without a division", "+-*QL", 0.0, 0},
        {"an inverse and a = 0", "+I", 0.0, 1},
    };
    // Each row starts from the defaults, so only the functions and one case differ.
    for (const auto& row : rows) {
        Experiment e;
        // Replaces the default functions outright, so no division from the defaults remains.
        e.functions = row.functions;
        // The fifth default case is moved. The other cases keep their default a.
        e.cases[4].a = row.a;
        // The warnings are a list of messages; its size is compared with the row.
        const auto found = warnings(e);
        // The count is the check, not the wording.
        EXPECT_EQ(found.size(), row.warnings) << row.what;
        // Every warning must fit on one line, the same rule as for load messages.
        for (const std::string& warning : found)
            EXPECT_EQ(warning.find('\n'), std::string::npos) << row.what;
    }
}

}  // namespace
}  // namespace gep
