// Which experiments can run: every refusal rule just kept and just broken, and the faults of
// reading experiment files and --set texts.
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

// Shapes small enough for the largest populations: one gene of head 1, no operator that needs
// a longer head or more genes.
void one_short_gene(Experiment& e) {
    e.genes = 1;
    e.head = 1;
    e.ris_count = 0;
    e.is_count = 0;
    e.gene_transposition_count = 0;
}

void population_of_7(Experiment& e) {
    e.population = 7;
    e.gene_recombination_pairs = 3;
}

// Two variables x and y with cases for them.
void over_x_and_y(Experiment& e) {
    e.variables = "xy";
    e.cases = {{1.0, 3.0, {2.0}}, {2.0, 5.0, {3.0}}};
}

void cases_count(Experiment& e, std::int32_t n) {
    e.cases.assign(static_cast<std::size_t>(n), ExperimentCase{1.0, 2.0});
}

TEST(Refusal, EveryRuleJustKeptAndJustBroken) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        void (*change)(Experiment&);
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
        {"a case at infinity", [](Experiment& e) { e.cases[3].a = -inf; }, "cases"},
        {"a target NaN", [](Experiment& e) { e.cases[9].target = nan; }, "cases"},
        {"population 1",
         [](Experiment& e) {
             one_short_gene(e);
             e.population = 1;
             e.mutation_points = 1;
             e.one_point_pairs = e.gene_recombination_pairs = 0;
         },
         nullptr},
        {"population 0", [](Experiment& e) { one_short_gene(e), e.population = 0; }, "population"},
        // Q alone: genes of 8 (head 7, tail 1), chromosomes of 32; the image holds 10^8 codes.
        {"N x L 10^8",
         [](Experiment& e) { e.functions = "Q", e.genes = 4, e.population = 3'125'000; }, nullptr},
        {"N x L 10^8 + 32",
         [](Experiment& e) { e.functions = "Q", e.genes = 4, e.population = 3'125'001; },
         "population"},
        // One case: 10 x N x 2^30 reaches 2^53 at 10 x N = 2^23.
        {"10 N M C = 2^53 - 40 * 2^30",
         [](Experiment& e) {
             one_short_gene(e), e.population = 838'860, cases_count(e, 1);
             e.selection_range = 1 << 30;
         },
         nullptr},
        {"10 N M C above 2^53",
         [](Experiment& e) {
             one_short_gene(e), e.population = 838'861, cases_count(e, 1);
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
             e.chain.clear();
             e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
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
             one_short_gene(e), e.genes = 2, e.functions = "Q", e.two_point_pairs = 1;
         },
         nullptr},
        {"two-point over 2 positions",
         [](Experiment& e) { one_short_gene(e), e.functions = "Q", e.two_point_pairs = 1; },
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
             e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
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
             e.ris_lengths = {1, 0};
         },
         "ris_lengths"},
        {"an IS length -1",
         [](Experiment& e) {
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
             e.head = 3, e.is_count = 0, e.ris_lengths = {1, 3};
         },
         nullptr},
        {"RIS length = head + 1",
         [](Experiment& e) {
             e.head = 3, e.is_count = 0, e.ris_lengths = {1, 4};
         },
         "ris_lengths"},
        // Q alone, head 7: tail 1, so the tail plus 2 (3) binds before the head does.
        {"RIS length = tail + 2", [](Experiment& e) { e.functions = "Q", e.ris_lengths = {3}; },
         nullptr},
        {"RIS length = tail + 3", [](Experiment& e) { e.functions = "Q", e.ris_lengths = {4}; },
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
             over_x_and_y(e), e.cases[0].others = {2.0, 4.0};
         },
         "cases"},
        {"two values for one variable", [](Experiment& e) { e.cases[2].others = {1.0}; }, "cases"},
        {"a second variable at infinity",
         [](Experiment& e) { over_x_and_y(e), e.cases[1].others[0] = inf; }, "cases"},
        {"26 variables",
         [](Experiment& e) {
             e.variables = "abcdefghijklmnopqrstuvwxyz";
             e.cases = {{1.0, 2.0, std::vector<double>(25, 0.5)}};
         },
         nullptr},
        {"digit and letter constants",
         [](Experiment& e) {
             e.constants = {{'1', 1.0}, {'k', -2.5}, {'0', 0.0}};
         },
         nullptr},
        {"36 terminals: every letter and digit",
         [](Experiment& e) {
             e.functions = "QFTEL*/%P+-SCNI";
             e.variables = "abcdefghijklmnopqrstuvwxyz";
             e.cases = {{1.0, 2.0, std::vector<double>(25, 0.5)}};
             for (char d = '0'; d <= '9'; ++d)
                 e.constants.push_back({d, 1.0});
         },
         nullptr},
        {"a constant named as the variable",
         [](Experiment& e) {
             e.constants = {{'a', 1.0}};
         },
         "constants"},
        {"a constant named as another",
         [](Experiment& e) {
             e.constants = {{'2', 1.0}, {'2', 3.0}};
         },
         "constants"},
        {"a constant named as a function",
         [](Experiment& e) {
             e.constants = {{'S', 1.0}};
         },
         "constants"},
        {"a constant named #",
         [](Experiment& e) {
             e.constants = {{'#', 1.0}};
         },
         "constants"},
        {"a capital constant",
         [](Experiment& e) {
             e.constants = {{'K', 1.0}};
         },
         "constants"},
        {"a constant of value infinity",
         [](Experiment& e) {
             e.constants = {{'k', -inf}};
         },
         "constants"},
        {"a constant of value NaN",
         [](Experiment& e) {
             e.constants = {{'k', nan}};
         },
         "constants"},
        {"a constant at the largest double",
         [](Experiment& e) {
             e.constants = {{'k', std::numeric_limits<double>::max()}};
         },
         nullptr},
    };
    for (const auto& row : rows) {
        Experiment e;
        row.change(e);
        const auto why = refusal(e);
        if (row.key == nullptr) {
            EXPECT_EQ(why, std::nullopt) << row.what;
        } else {
            ASSERT_TRUE(why.has_value()) << row.what;
            EXPECT_EQ(why->rfind(std::string(row.key) + ": ", 0), 0u) << row.what << ": " << *why;
        }
    }
}

TEST(Warnings, ACaseAtZeroWithADivision) {
    const struct {
        const char* what;
        std::string functions;
        double a;
        std::size_t warnings;
    } rows[] = {
        {"/ and a = 0", "+/", 0.0, 1},
        {"% and a = -0.0", "%*", -0.0, 1},
        {"/ without a case at 0", "+/", 1e-300, 0},
        {"a = 0 without a division", "+-*QL", 0.0, 0},
        {"an inverse and a = 0", "+I", 0.0, 1},
    };
    for (const auto& row : rows) {
        Experiment e;
        e.functions = row.functions;
        e.cases[4].a = row.a;
        const auto found = warnings(e);
        EXPECT_EQ(found.size(), row.warnings) << row.what;
        for (const std::string& warning : found)
            EXPECT_EQ(warning.find('\n'), std::string::npos) << row.what;
    }
}

// Files and --set texts that cannot make an experiment: the kind of fault and what the message
// must name.
TEST(LoadExperiment, RefusesWithTheKindAndThePlace) {
    using F = ExperimentFault;
    const struct {
        const char* what;
        const char* file;  // experiment.toml; nullptr for none
        std::vector<std::string> sets;
        F fault;
        std::vector<std::string> named;  // each must appear in the message
    } rows[] = {
        {"unknown key", "runs = 5\n\nfrobnicate = 1\n", {}, F::BadData, {"line 3", "frobnicate"}},
        {"repeated key",
         "runs = 5\ngenerations = 5\nruns = 6\n",
         {},
         F::BadData,
         {"line 3", "runs"}},
        {"a section", "[runs]\n", {}, F::BadData, {"line 1", "runs"}},
        {"text for a number", "head = 3\nruns = \"5\"\n", {}, F::BadData, {"line 2", "runs"}},
        {"a fraction for a whole number", "population = 60.0\n", {}, F::BadData, {"population"}},
        {"a whole number out of range",
         "mutation_points = 2147483648\n",
         {},
         F::BadData,
         {"mutation_points"}},
        {"a number for text", "functions = 5\n", {}, F::BadData, {"functions"}},
        {"a fraction in a length table", "is_lengths = [1, 1.5]\n", {}, F::BadData, {"is_lengths"}},
        {"a number for a length table", "ris_lengths = 3\n", {}, F::BadData, {"ris_lengths"}},
        {"a case of three numbers", "cases = [[1, 2], [3, 4, 5]]\n", {}, F::BadData, {"cases"}},
        {"a case with text", "cases = [[1, \"x\"]]\n", {}, F::BadData, {"cases"}},
        {"TOML that does not parse", "runs = 5\ngenerations = [1,\n", {}, F::BadData, {"line"}},
        {"a refused setting",
         "population = 3125001\nfunctions = \"Q\"\ngenes = 4\n",
         {},
         F::BadData,
         {"population"}},
        {"an error that is no name", "error = 2\n", {}, F::BadData, {"error"}},
        {"a precision that is text", "precision = \"0.1\"\n", {}, F::BadData, {"precision"}},
        {"a chain that is no list", "chain = \"ris\"\n", {}, F::BadData, {"chain"}},
        {"a chain of numbers", "chain = [1, 2]\n", {}, F::BadData, {"chain"}},
        {"a fractional selection range",
         "selection_range = 20.5\n",
         {},
         F::BadData,
         {"selection_range"}},
        {"a refused --set", nullptr, {"population=0"}, F::BadData, {"population"}},
        {"functions with a repeat", "functions = \"+-+\"\n", {}, F::BadData, {"functions"}},
        {"functions outside the library", "functions = \"+x\"\n", {}, F::BadData, {"functions"}},
        {"12 functions", "functions = \"QFTEL*/%P+-/\"\n", {}, F::BadData, {"functions"}},
        {"cases and cases_file",
         "cases = [[1, 2]]\ncases_file = \"c.csv\"\n",
         {},
         F::BadData,
         {"cases", "cases_file"}},
        {"a missing cases file", "cases_file = \"none.csv\"\n", {}, F::BadData, {"none.csv"}},
        {"a cases file with another header",
         "cases_file = \"header.csv\"\n",
         {},
         F::BadData,
         {"header.csv", "line 1"}},
        {"a cases file with Windows line ends",
         "cases_file = \"crlf.csv\"\n",
         {},
         F::BadData,
         {"crlf.csv", "line 1"}},
        {"a cases file with text for a number",
         "cases_file = \"text.csv\"\n",
         {},
         F::BadData,
         {"text.csv", "line 3"}},
        {"an empty cases file", "cases_file = \"empty.csv\"\n", {}, F::BadData, {"empty.csv"}},
        {"a cases file of a header alone",
         "cases_file = \"header-only.csv\"\n",
         {},
         F::BadData,
         {"cases"}},
        // Each message names the actual fault, not a neighbour of it.
        {"a length beyond 32 bits",
         "ris_lengths = [1, 3000000000]\n",
         {},
         F::BadData,
         {"line 1", "ris_lengths holds 3000000000, out of range"}},
        {"bytes that are not UTF-8 opening line 2",
         "runs = 5\n\xff\n",
         {},
         F::BadData,
         {"line 2: not UTF-8 text"}},
        {"bytes that are not UTF-8 in a comment on line 3",
         "runs = 5\n\ngenerations = 5 # \xc3\x28\n",
         {},
         F::BadData,
         {"line 3: not UTF-8 text"}},
        {"a quoted key given twice",
         "\"ruruns\" = 5\n\"ruruns\" = 6\n",
         {},
         F::BadData,
         {"line 2: the key \"ruruns\" is given a second time"}},
        {"a quoted key with a dot given twice",
         "runs = 5\n'a.b' = 5\n'a.b' = 6\n",
         {},
         F::BadData,
         {"line 3: the key 'a.b' is given a second time"}},
        {"a folder as the cases file",
         "cases_file = \"sub\"\n",
         {},
         F::BadData,
         {"line 1", "the cases file", "sub is a folder, not a regular file"}},
        {"variables not text", "variables = 5\n", {}, F::BadData, {"line 1", "variables"}},
        {"two variables with one-variable cases",
         nullptr,
         {"variables=\"xy\""},
         F::BadData,
         {"cases: case 1 holds 2 numbers, not 3 (x, y, target)"}},
        {"constants not a list", "constants = \"1=1\"\n", {}, F::BadData, {"constants"}},
        {"a constant without a value",
         "constants = [\"1=\"]\n",
         {},
         F::BadData,
         {"constants", "\"1=\""}},
        {"a constant of two characters",
         "constants = [\"12=3\"]\n",
         {},
         F::BadData,
         {"constants", "\"12=3\""}},
        {"a constant of text", "constants = [\"k=two\"]\n", {}, F::BadData, {"constants"}},
        {"a constant that is no string", "constants = [1]\n", {}, F::BadData, {"constants"}},
        {"a constant at infinity",
         nullptr,
         {"constants=[\"k=inf\"]"},
         F::BadData,
         {"constants: 'k'", "not finite"}},
        {"a constant named as the variable",
         "constants = [\"a=1\"]\n",
         {},
         F::BadData,
         {"constants: 'a' is a variable"}},
        {"stop_when_solved as a number",
         "stop_when_solved = 1\n",
         {},
         F::BadData,
         {"line 1", "stop_when_solved"}},
        {"a cases file without a variable's column",
         "variables = \"xy\"\ncases_file = \"x-only.csv\"\n",
         {},
         F::BadData,
         {"x-only.csv line 1", "missing"}},
        {"a cases file with an unknown column",
         "variables = \"xy\"\ncases_file = \"xyz.csv\"\n",
         {},
         F::BadData,
         {"xyz.csv line 1", "'z'"}},
        {"a cases file with a repeated column",
         "variables = \"xy\"\ncases_file = \"xxy.csv\"\n",
         {},
         F::BadData,
         {"xxy.csv line 1", "'x' comes twice"}},
        {"a cases file row of too few numbers",
         "variables = \"xy\"\ncases_file = \"short-row.csv\"\n",
         {},
         F::BadData,
         {"short-row.csv line 3"}},
        {"a kernel file as the cases file",
         "cases_file = \"/proc/version\"\n",
         {},
         F::BadData,
         {"the cases file /proc/version is a kernel file"}},
        {"a device as the cases file",
         "cases_file = \"/dev/zero\"\n",
         {},
         F::BadData,
         {"the cases file /dev/zero is a device, not a regular file"}},
        // A cases file's fault is told against the cases file, whatever the value.
        {"nan in a cases file",
         "cases_file = \"nan.csv\"\n",
         {},
         F::BadData,
         {"nan.csv line 3: 'nan' is not a finite number"}},
        {"inf in a cases file",
         "cases_file = \"inf.csv\"\n",
         {},
         F::BadData,
         {"inf.csv line 2: '-inf' is not a finite number"}},
        // A character that is not ASCII is quoted whole, not as half a UTF-8 sequence.
        {"a variable that is not ASCII",
         nullptr,
         {"variables=\"\xc3\xa9\""},
         F::BadData,
         {"variables: '\xc3\xa9' is not a lowercase letter"}},
        {"a function that is not ASCII",
         nullptr,
         {"functions=\"+\xc3\xa9\""},
         F::BadData,
         {"functions: '\xc3\xa9' is not one of"}},
        {"--set without =", nullptr, {"population"}, F::Usage, {"--set population"}},
        {"--set without key", nullptr, {"=3"}, F::Usage, {"--set =3"}},
        {"--set with an unclosed list", nullptr, {"x=[1"}, F::Usage, {"x=[1"}},
        {"--set without value", nullptr, {"runs="}, F::Usage, {"runs="}},
        {"--set of two keys", nullptr, {"runs=1\ngenerations=2"}, F::Usage, {"runs=1"}},
        {"--set of an unknown key", "runs = 5\n", {"frobnicate=1"}, F::Usage, {"frobnicate"}},
        // A dotted key is a table under a known key: a wrong type, not a malformed --set.
        {"--set of a dotted key", nullptr, {"runs.x=1"}, F::BadData, {"--set runs.x=1", "runs"}},
        {"--set of a wrong type", nullptr, {"runs=\"5\""}, F::BadData, {"--set", "runs"}},
        {"the later of two --set is refused", nullptr, {"runs=5", "runs=0"}, F::BadData, {"runs"}},
    };
    TempDir dir;
    write_file(dir.file("c.csv"), "a,target\n1,2\n");
    write_file(dir.file("header.csv"), "a,f\n1,2\n");
    write_file(dir.file("crlf.csv"), "a,target\r\n1,2\r\n");
    write_file(dir.file("text.csv"), "a,target\n1,2\n3,four\n");
    write_file(dir.file("empty.csv"), "");
    write_file(dir.file("header-only.csv"), "a,target\n");
    write_file(dir.file("x-only.csv"), "x,target\n1,2\n");
    write_file(dir.file("xyz.csv"), "x,y,z,target\n1,2,3,4\n");
    write_file(dir.file("xxy.csv"), "x,x,y,target\n1,2,3,4\n");
    write_file(dir.file("short-row.csv"), "y,target,x\n1,2,3\n1,2\n");
    write_file(dir.file("nan.csv"), "a,target\n1,2\nnan,3\n");
    write_file(dir.file("inf.csv"), "target,a\n-inf,1\n");
    std::filesystem::create_directory(dir.file("sub"));
    const std::string file = dir.file("experiment.toml");
    for (const auto& row : rows) {
        std::optional<std::string> given;
        if (row.file != nullptr) {
            write_file(file, row.file);
            given = file;
        }
        const LoadedExperiment loaded = load_experiment(given, row.sets);
        EXPECT_EQ(loaded.fault, row.fault) << row.what << ": " << loaded.error;
        for (const std::string& part : row.named)
            EXPECT_NE(loaded.error.find(part), std::string::npos)
                << row.what << ": " << loaded.error;
        EXPECT_EQ(loaded.error.find('\n'), std::string::npos) << row.what << ": " << loaded.error;
    }
    const LoadedExperiment missing = load_experiment(dir.file("missing.toml"), {});
    EXPECT_EQ(missing.fault, ExperimentFault::BadData);
    EXPECT_NE(missing.error.find("missing.toml"), std::string::npos) << missing.error;
}

// A header field is quoted short and printable, however long or binary the file; a byte-order
// mark before the header is skipped.
TEST(LoadExperiment, QuotesACasesFilesHeaderShortAndPrintable) {
    TempDir dir;
    const struct {
        const char* what;
        std::string header;
        std::string quoted;  // what the message quotes as the field
    } rows[] = {
        {"a megabyte of NULs", std::string(1 << 20, '\0'),
         "'" +
             [] {
                 std::string nuls;
                 for (int i = 0; i < 40; ++i)
                     nuls += "\\x00";
                 return nuls;
             }() +
             "...'"},
        {"a tab and a line of text", "x\ty" + std::string(100, 'z'),
         "'x\\x09y" + std::string(37, 'z') + "...'"},
        {"half a UTF-8 character", "\xc3", "'\\xC3'"},
        {"a whole UTF-8 character", "\xc3\xa9", "'\xc3\xa9'"},
    };
    for (const auto& row : rows) {
        write_file(dir.file("c.csv"), row.header + ",target\n1,2\n");
        const LoadedExperiment loaded =
            load_experiment(std::nullopt, {{"cases_file=\"" + dir.file("c.csv") + "\""}});
        EXPECT_EQ(loaded.fault, ExperimentFault::BadData) << row.what;
        EXPECT_NE(loaded.error.find(row.quoted + " is none of them"), std::string::npos)
            << row.what << ": " << loaded.error.substr(0, 300);
        EXPECT_LT(loaded.error.size(), 400u) << row.what;
    }
    write_file(dir.file("bom.csv"),
               "\xef\xbb\xbf"
               "a,target\n1,2\n");
    const LoadedExperiment bom =
        load_experiment(std::nullopt, {{"cases_file=\"" + dir.file("bom.csv") + "\""}});
    ASSERT_EQ(bom.fault, ExperimentFault::None) << bom.error;
    EXPECT_EQ(bom.experiment.cases, (std::vector<ExperimentCase>{{1.0, 2.0}}));
}

// A cases file's columns are found by their names, in any order, whatever order the keys come in.
TEST(LoadExperiment, ReadsTheCasesFilesColumnsByName) {
    TempDir dir;
    write_file(dir.file("c.csv"), "z,target,x,y\n3,-1,1,2\n-0.5,5,2,1e3\n");
    write_file(dir.file("e.toml"),
               "cases_file = \"c.csv\"\nvariables = \"xyz\"\nconstants = [\"1=1\", \"k=-2.5\"]\n"
               "stop_when_solved = true\n");
    const LoadedExperiment loaded = load_experiment(dir.file("e.toml"), {});
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    const Experiment& e = loaded.experiment;
    const std::vector<ExperimentCase> expected{{1.0, -1.0, {2.0, 3.0}}, {2.0, 5.0, {1000.0, -0.5}}};
    EXPECT_EQ(e.cases, expected);
    const std::vector<ExperimentConstant> constants{{'1', 1.0}, {'k', -2.5}};
    EXPECT_EQ(e.constants, constants);
    EXPECT_TRUE(e.stop_when_solved);
    EXPECT_EQ(e.symbols(), "*+-/xyz1k");
    EXPECT_EQ(e.terminal_count(), 5);
    // With one variable the classic header still reads, and so does its columns swapped.
    write_file(dir.file("swapped.csv"), "target,a\n15,1\n");
    const LoadedExperiment swapped =
        load_experiment(std::nullopt, {{"cases_file=\"" + dir.file("swapped.csv") + "\""}});
    ASSERT_EQ(swapped.fault, ExperimentFault::None) << swapped.error;
    EXPECT_EQ(swapped.experiment.cases, (std::vector<ExperimentCase>{{1.0, 15.0}}));
}

// Settings in the order given, the later of a key winning; cases and cases_file replace each
// other; a cases file is found beside its experiment file, wherever the program runs.
// A folder reads as an empty file, which would be the classic experiment: it is refused, as is a
// file that is not there.
TEST(LoadExperiment, OnlyAFileThatCanBeReadIsAnExperiment) {
    TempDir dir;
    for (const std::string& path : {dir.path().string(), dir.file("none.toml")}) {
        const LoadedExperiment loaded = load_experiment(path, {});
        EXPECT_EQ(loaded.fault, ExperimentFault::BadData) << path;
        EXPECT_EQ(loaded.error.rfind(path + ": ", 0), 0u) << loaded.error;
    }
    // A device or a kernel file reads as empty or as text of its own; neither is an experiment.
    const std::pair<std::string, std::string> others[] = {
        {"/dev/zero", "/dev/zero: is a device, not a regular file"},
        {"/dev/null", "/dev/null: is a device, not a regular file"},
        {"/proc/version", "/proc/version: is a kernel file (/proc or /sys), not a regular file"}};
    for (const auto& [path, error] : others) {
        const LoadedExperiment loaded = load_experiment(path, {});
        EXPECT_EQ(loaded.fault, ExperimentFault::BadData) << path;
        EXPECT_EQ(loaded.error, error);
    }
}

// The file the cases came from is known, so that no output may replace it: beside the
// experiment file for its own key, in the current folder for a --set.
TEST(LoadExperiment, NamesTheCasesFileItRead) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("e"));
    write_file(dir.file("e/c.csv"), "a,target\n1,2\n");
    write_file(dir.file("e/x.toml"), "cases_file = \"c.csv\"\n");
    write_file(dir.file("e/inline.toml"), "cases = [[1, 2]]\n");
    const LoadedExperiment own = load_experiment(dir.file("e/x.toml"), {});
    ASSERT_EQ(own.fault, ExperimentFault::None) << own.error;
    EXPECT_EQ(own.cases_file, dir.file("e/c.csv"));
    const std::string set = "cases_file=\"" + dir.file("e/c.csv") + "\"";
    const LoadedExperiment by_set =
        load_experiment(dir.file("e/inline.toml"), std::vector<std::string>{set});
    ASSERT_EQ(by_set.fault, ExperimentFault::None) << by_set.error;
    EXPECT_EQ(by_set.cases_file, dir.file("e/c.csv"));
    // Replaced by inline cases, the file is not read and not named.
    const LoadedExperiment replaced =
        load_experiment(dir.file("e/x.toml"), std::vector<std::string>{"cases=[[1, 2]]"});
    ASSERT_EQ(replaced.fault, ExperimentFault::None) << replaced.error;
    EXPECT_EQ(replaced.cases_file, std::nullopt);
    EXPECT_EQ(load_experiment(dir.file("e/inline.toml"), {}).cases_file, std::nullopt);
}

TEST(LoadExperiment, LaterSettingsWin) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "elsewhere");
    write_file(dir.file("elsewhere/c.csv"), "a,target\n-1.5,2\n1e3,-0.25\n");
    const std::vector<ExperimentCase> from_csv{{-1.5, 2.0}, {1e3, -0.25}};
    const std::string file = dir.file("elsewhere/e.toml");
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> sets;
        std::int32_t population;
        std::vector<ExperimentCase> cases;
    } rows[] = {
        {"the file over the defaults",
         "population = 50\ncases_file = \"c.csv\"\n",
         {},
         50,
         from_csv},
        {"--set over the file",
         "population = 50\n",
         {"population=40", "population=45"},
         45,
         CLASSIC_EXPERIMENT.cases},
        {"--set cases over the file's cases_file",
         "cases_file = \"c.csv\"\n",
         {"cases=[[2, 3]]"},
         60,
         {{2.0, 3.0}}},
        {"--set cases_file over the file's cases",
         "cases = [[7, 8]]\n",
         {"cases_file=\"" + dir.file("elsewhere/c.csv") + "\""},
         60,
         from_csv},
    };
    for (const auto& row : rows) {
        write_file(file, row.text);
        const LoadedExperiment loaded = load_experiment(file, row.sets);
        ASSERT_EQ(loaded.fault, ExperimentFault::None) << row.what << ": " << loaded.error;
        EXPECT_EQ(loaded.experiment.population, row.population) << row.what;
        EXPECT_EQ(loaded.experiment.cases, row.cases) << row.what;
    }
}

}  // namespace
}  // namespace gep
