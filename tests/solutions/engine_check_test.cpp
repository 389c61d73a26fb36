// Formulas and targets held to the engine's values on the cases.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "solutions/experiment_formula.hpp"

namespace gep {
namespace {

// The check every verdict rests on: a formula against the engine's values on the cases.
TEST(EngineDisagreement, NamesTheFirstCaseBeyondRoundingWhereAFormulaLeavesTheEngine) {
    const struct {
        std::string gene;  // head 7, functions QFTEL*/%P+-
        std::string formula;
        std::vector<double> points;
        std::optional<std::string> disagreement;
    } cases[] = {
        {"PPaaa", "a^a", {1, 2, 3}, "4 at a = 2 where the engine gives 16"},
        {"PPaaa", "(a^a)^a", {1, 2, 3}, std::nullopt},
        {"PPaaa", "a^(a^a)", {1, 2, 3}, "7625597484987 at a = 3 where the engine gives 19683"},
        // Powers of negative numbers are real where the engine's are.
        {"Paa", "a^a", {-3, -2, -1, 2}, std::nullopt},
        {"PPaaa", "a^(2*a)", {-1}, "1 at a = -1 where the engine gives -1"},
        // 0^0 is 1 to the engine.
        {"P-aaa", "0", {1, 0}, "0 at a = 0 where the engine gives 1"},
        // exp(40) + 40 - exp(40) is 32 in doubles: rounding, measured by the largest value.
        {"-+EEaaa", "a", {1, 40}, std::nullopt},
        {"Q*aa", "a", {-2}, "-2 at a = -2 where the engine gives 2"},
        // The remainder takes the sign of the number divided.
        {"%*+aaaa", "rem(a^2, 2*a)", {-3, 2}, std::nullopt},
        {"%*+aaaa", "rem(-a^2, 2*a)", {-3, 2}, "-3 at a = -3 where the engine gives 3"},
        {"Fa", "ceil(a)", {1, 1.5}, "2 at a = 1.5 where the engine gives 1"},
        // Nothing outside the engine's functions is taken for its value.
        {"Qa", "tan(a)", {1}, "undefined at a = 1 where the engine gives 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gene + " as " + c.formula);
        Fixture made = fixture("QFTEL*/%P+-", 7, {c.gene});
        made.experiment.cases = engine_cases(made, c.points);
        EXPECT_EQ(engine_disagreement(made.experiment, made.chromosome, parse_target(c.formula)),
                  c.disagreement);
    }
}

// A target that misses its own cases is named with the case, undefined or not.
TEST(TargetMissesCases, NamesTheCaseByNumberAndValue) {
    const struct {
        const char* target;
        std::vector<ExperimentCase> cases;
        std::optional<std::string> miss;
    } cases[] = {
        {"a^2", {{1, 1}, {-0.5, 0.25}}, std::nullopt},
        {"a^2", {{1, 1}, {2, 5}}, "case 2 of 2, a = 2: the target gives 4 and the case says 5"},
        {"log(a)+1/a",
         {{1, 1}, {0, 2}, {3, 27}},
         "case 2 of 3, a = 0: the target is undefined there and the case says 2"},
        {"sqrt(a)",
         {{4, 2}, {-1, 0}},
         "case 2 of 2, a = -1: the target is undefined there and the case says 0"},
        {"1/(a-2)",
         {{2, 1}},
         "case 1 of 1, a = 2: the target is undefined there and the case says 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Experiment experiment;
        experiment.cases = c.cases;
        EXPECT_EQ(target_misses_cases(experiment, parse_target(c.target)), c.miss);
    }
}

}  // namespace
}  // namespace gep
