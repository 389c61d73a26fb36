// The benchmark problems in examples/benchmarks/: every file loads as the suite needs it, and its
// points are its target formula's values, read by GiNaC apart from any code of ours that made
// them, so the data cannot drift from the definitions.
#include <ginac/ginac.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "experiment/experiment_file.hpp"

namespace gep {
namespace {

const std::filesystem::path FOLDER = std::filesystem::path(GEP_EXAMPLES) / "benchmarks";

struct Definition {
    std::string name;
    std::string variables;
    double low;  // every variable's points lie in [low, high]
    double high;
};

// The suite as it is defined in the literature: variables and the interval of the points.
const std::vector<Definition> DEFINITIONS{
    {"nguyen-1", "x", -1, 1},  {"nguyen-2", "x", -1, 1},  {"nguyen-3", "x", -1, 1},
    {"nguyen-4", "x", -1, 1},  {"nguyen-5", "x", -1, 1},  {"nguyen-6", "x", -1, 1},
    {"nguyen-7", "x", 0, 2},   {"nguyen-8", "x", 0, 4},   {"nguyen-9", "xy", 0, 1},
    {"nguyen-10", "xy", 0, 1}, {"nguyen-11", "xy", 0, 1}, {"nguyen-12", "xy", 0, 1},
    {"koza-2", "x", -1, 1},    {"koza-3", "x", -1, 1},
};

LoadedExperiment load(const std::string& name) {
    return load_experiment((FOLDER / (name + ".toml")).string(), {});
}

class BenchmarkFile : public testing::TestWithParam<Definition> {};

TEST_P(BenchmarkFile, LoadsWithTheSuitesRules) {
    const Definition& d = GetParam();
    const LoadedExperiment loaded = load(d.name);
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    const Experiment& e = loaded.experiment;
    EXPECT_EQ(e.variables, d.variables);
    EXPECT_EQ(e.functions, "+-*/SCEL");
    EXPECT_TRUE(e.constants.empty()) << "the published suite has no constant terminal";
    EXPECT_TRUE(e.stop_when_solved);
    EXPECT_LE(std::int64_t{e.population} * e.generations, 2'000'000);
    EXPECT_EQ(e.cases.size(), 20U);
    EXPECT_TRUE(e.target.has_value());
    ASSERT_TRUE(loaded.cases_file.has_value());
    EXPECT_EQ(std::filesystem::path(*loaded.cases_file).filename(), d.name + ".csv");
}

// One search for the whole suite: a problem's file differs from another's only in the problem.
TEST_P(BenchmarkFile, SearchesWithTheSuitesOneSetting) {
    const LoadedExperiment loaded = load(GetParam().name);
    const LoadedExperiment first = load("nguyen-1");
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    ASSERT_EQ(first.fault, ExperimentFault::None) << first.error;
    Experiment e = loaded.experiment;
    e.variables = first.experiment.variables;
    e.cases = first.experiment.cases;
    e.target = first.experiment.target;
    EXPECT_EQ(differences(first.experiment, e), std::vector<std::string>{});
}

TEST_P(BenchmarkFile, PointsAreTheTargetsValuesInsideTheInterval) {
    const Definition& d = GetParam();
    const LoadedExperiment loaded = load(d.name);
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    const Experiment& e = loaded.experiment;
    ASSERT_TRUE(e.target.has_value());

    GiNaC::symtab table;
    std::vector<GiNaC::symbol> symbols;
    for (const char v : e.variables)
        symbols.emplace_back(std::string(1, v));
    for (const GiNaC::symbol& s : symbols)
        table[s.get_name()] = s;
    GiNaC::parser reader(table, true);  // strict: a symbol outside the variables is refused
    const GiNaC::ex target = reader(*e.target);

    for (std::size_t i = 0; i < e.cases.size(); ++i) {
        const ExperimentCase& c = e.cases[i];
        std::vector<double> values{c.a};
        values.insert(values.end(), c.others.begin(), c.others.end());
        ASSERT_EQ(values.size(), symbols.size());
        GiNaC::exmap at;
        for (std::size_t v = 0; v < symbols.size(); ++v) {
            EXPECT_GE(values[v], d.low) << "case " << i + 1;
            EXPECT_LE(values[v], d.high) << "case " << i + 1;
            at[symbols[v]] = GiNaC::numeric(values[v]);
        }
        const GiNaC::ex value = target.subs(at).evalf();
        ASSERT_TRUE(GiNaC::is_a<GiNaC::numeric>(value)) << "case " << i + 1 << ": " << value;
        const double expected = GiNaC::ex_to<GiNaC::numeric>(value).to_double();
        // Rounding only: a double's last few bits of the largest value met.
        EXPECT_NEAR(c.target, expected, 1e-13 * std::max(1.0, std::abs(expected)))
            << d.name << " case " << i + 1;
    }
}

TEST_P(BenchmarkFile, NoTwoPointsAlike) {
    const LoadedExperiment loaded = load(GetParam().name);
    ASSERT_EQ(loaded.fault, ExperimentFault::None) << loaded.error;
    std::vector<std::vector<double>> points;
    for (const ExperimentCase& c : loaded.experiment.cases) {
        std::vector<double> p{c.a};
        p.insert(p.end(), c.others.begin(), c.others.end());
        points.push_back(p);
    }
    std::sort(points.begin(), points.end());
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());
}

INSTANTIATE_TEST_SUITE_P(Suite, BenchmarkFile, testing::ValuesIn(DEFINITIONS),
                         [](const testing::TestParamInfo<Definition>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A problem file added without its definition here would go unchecked.
TEST(BenchmarkFolder, EveryProblemFileIsChecked) {
    for (const auto& entry : std::filesystem::directory_iterator(FOLDER)) {
        if (entry.path().extension() != ".toml") continue;
        const std::string name = entry.path().stem().string();
        EXPECT_TRUE(std::any_of(DEFINITIONS.begin(), DEFINITIONS.end(),
                                [&](const Definition& d) { return d.name == name; }))
            << name << ".toml has no definition in this test";
    }
}

}  // namespace
}  // namespace gep
