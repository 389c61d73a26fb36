// The printed experiment reads back as the same experiment, to the bit.
#include "experiment/experiment_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "experiment/experiment.hpp"
#include "experiment/settings.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// == takes -0.0 for 0.0; the file must keep the sign too.
bool same_bits(const std::vector<ExperimentCase>& a, const std::vector<ExperimentCase>& b) {
    if (a.size() != b.size()) return false;
    const auto same = [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i].a, b[i].a) || !same(a[i].target, b[i].target) ||
            a[i].others.size() != b[i].others.size())
            return false;
        for (std::size_t v = 0; v < a[i].others.size(); ++v) {
            if (!same(a[i].others[v], b[i].others[v])) return false;
        }
    }
    return true;
}

Experiment with_cases(std::vector<ExperimentCase> cases) {
    Experiment e;
    e.cases = std::move(cases);
    return e;
}

Experiment with_target(std::string target) {
    Experiment e;
    e.target = std::move(target);
    return e;
}

TEST(ExperimentToml, ReadsBackAsTheSameExperiment) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double largest = std::numeric_limits<double>::max();
    Experiment long_tables;
    long_tables.ris_count = 0;
    long_tables.is_count = 0;
    long_tables.ris_lengths.assign(32768, 1);
    for (std::int32_t k = 0; k < 5000; ++k)
        long_tables.is_lengths.push_back(k % 97 + 1);
    Experiment everything;
    everything.runs = 1;
    everything.generations = 2147483647;
    everything.population = 7;
    everything.genes = 3;
    everything.head = 5;
    everything.functions = "-+P%/*LETFQ";
    everything.ris_count = 7;
    everything.is_count = 0;
    everything.gene_transposition_count = 1;
    everything.mutation_points = 2147483647;
    everything.one_point_pairs = 3;
    everything.gene_recombination_pairs = 0;
    everything.ris_lengths = {5, 1};
    everything.is_lengths = {4};
    everything.target = "";
    everything.two_point_pairs = 2;
    everything.inversion_count = 7;
    everything.chain = {"two_point", "inversion",          "ris",
                        "one_point", "gene_transposition", "mutation"};
    everything.error = "relative";
    everything.selection_range = 20;
    everything.precision = 0.01;
    Experiment terminals;
    terminals.variables = "yx";
    terminals.cases = {{-0.0, 1.0 / 3, {1e300}}, {2.0, -4.0, {-0.0}}};
    terminals.constants = {{'0', -0.0}, {'k', 0.1}, {'9', 1e-300}};
    terminals.stop_when_solved = true;
    const struct {
        const char* what;
        Experiment experiment;
    } rows[] = {
        {"classic", CLASSIC_EXPERIMENT},
        {"fractions and signs",
         with_cases({{0.1, -0.3}, {1.0 / 3, 2.0 / 3}, {-0.0, 0.0}, {-2.5, 1e-300}})},
        {"extremes", with_cases({{1e300, -1e300}, {smallest, -smallest}, {largest, -largest}})},
        // Whole numbers beyond 64-bit integers, whose shortest decimal text has no point.
        {"beyond 64-bit integers", with_cases({{18446744073709551616.0, -9223372036854775808.0},
                                               {12345678901234567890123.0, 1e19},
                                               {9223372036854775807.0, -123456789012345678901.0}})},
        {"many cases", with_cases(std::vector<ExperimentCase>(23, {4.25, -17.0}))},
        {"a target with quotes, backslashes and control characters",
         with_target("f(a) = \"a\" \\ 2\t\x01\x7F'''\n\u00e9")},
        {"long length tables", long_tables},
        {"every setting changed", everything},
        {"variables, constants, stop_when_solved", terminals},
    };
    TempDir dir;
    const std::string file = dir.file("printed.toml");
    for (const auto& row : rows) {
        ASSERT_EQ(refusal(row.experiment), std::nullopt) << row.what;
        const std::string printed = experiment_toml(row.experiment);
        write_file(file, printed);
        const LoadedExperiment loaded = load_experiment(file, {});
        ASSERT_EQ(loaded.fault, ExperimentFault::None) << row.what << ": " << loaded.error;
        EXPECT_EQ(first_difference(loaded.experiment, row.experiment), std::nullopt) << row.what;
        EXPECT_TRUE(loaded.experiment == row.experiment) << row.what;
        EXPECT_TRUE(same_bits(loaded.experiment.cases, row.experiment.cases)) << row.what;
        for (std::size_t k = 0; k < row.experiment.constants.size(); ++k) {
            EXPECT_EQ(std::signbit(loaded.experiment.constants[k].value),
                      std::signbit(row.experiment.constants[k].value))
                << row.what;
        }
    }
}

// The new keys' defaults leave a classic file as it was; each, when set, is a difference of its
// own and reads back from its one-line text.
TEST(ExperimentToml, TerminalKeysAreDifferencesAndSettings) {
    const std::string classic = experiment_toml(CLASSIC_EXPERIMENT);
    for (const char* key : {"variables", "constants", "stop_when_solved"})
        EXPECT_EQ(classic.find(key), std::string::npos) << key;
    Experiment changed;
    changed.variables = std::string(1, 'x');
    changed.constants = {{'1', 1.0}};
    changed.stop_when_solved = true;
    EXPECT_EQ(differences(CLASSIC_EXPERIMENT, changed),
              (std::vector<std::string>{"variables", "constants", "stop_when_solved"}));
    std::vector<std::string> sets;
    for (const char* key : {"variables", "constants", "stop_when_solved"}) {
        EXPECT_TRUE(is_setting(key)) << key;
        sets.push_back(std::string(key) + "=" + setting_text(changed, key));
    }
    const LoadedExperiment loaded = load_experiment(std::nullopt, sets);
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    EXPECT_EQ(loaded.experiment, changed);
}

}  // namespace
}  // namespace gep
