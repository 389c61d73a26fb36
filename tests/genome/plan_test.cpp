// Which form of sizes an experiment runs with: a setting that changes a size, a count, a length
// table or the chain leaves the fixed sizes; one that changes only what is evaluated keeps them,
// and only the classic experiment itself runs compiled.
#include "genome/plan.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "experiment/experiment.hpp"

namespace gep {
namespace {

// Each row changes one setting of the classic experiment. Compiled stands only for the untouched
// one. Fixed is for settings that change only what is evaluated or how runs proceed. RunTime is
// for settings that change a size, a count, the symbol set, a length table or the operator chain.
TEST(SizesForm, OnlyWhatChangesASizeLeavesTheFixedSizes) {
    const struct {
        const char* what;
        std::function<void(Experiment&)> change;
        SizesForm form;
    } rows[] = {
        {"the classic experiment", [](Experiment&) {}, SizesForm::Compiled},
        {"fewer runs", [](Experiment& e) { e.runs = 5; }, SizesForm::Fixed},
        {"more generations", [](Experiment& e) { e.generations = 200; }, SizesForm::Fixed},
        {"the functions in another order", [](Experiment& e) { e.functions = "+*-/"; },
         SizesForm::Fixed},
        {"other four functions", [](Experiment& e) { e.functions = "+-*Q"; }, SizesForm::Fixed},
        {"another case", [](Experiment& e) { e.cases[3].target = 1594; }, SizesForm::Fixed},
        {"relative error", [](Experiment& e) { e.error = "relative"; }, SizesForm::Fixed},
        {"a precision", [](Experiment& e) { e.precision = 0.01; }, SizesForm::Fixed},
        {"stopping when solved", [](Experiment& e) { e.stop_when_solved = true; },
         SizesForm::Fixed},
        {"restarts, the best not kept",
         [](Experiment& e) { e.restart_after = 10, e.restart_keeps_best = false; },
         SizesForm::Fixed},
        {"a larger population", [](Experiment& e) { e.population = 61; }, SizesForm::RunTime},
        {"a gene fewer", [](Experiment& e) { e.genes = 5; }, SizesForm::RunTime},
        {"a longer head", [](Experiment& e) { e.head = 8; }, SizesForm::RunTime},
        {"a fifth function", [](Experiment& e) { e.functions = "*+-/Q"; }, SizesForm::RunTime},
        {"a second terminal",
         [](Experiment& e) {
             // A constant adds a terminal to the symbol set, and that changes its size.
             e.constants = {{'1', 1.0}};
         },
         SizesForm::RunTime},
        {"another mutation count", [](Experiment& e) { e.mutation_points = 121; },
         SizesForm::RunTime},
        {"inversion", [](Experiment& e) { e.inversion_count = 1; }, SizesForm::RunTime},
        {"other RIS lengths",
         [](Experiment& e) {
             // The RIS lengths are a length table, so changing them leaves the fixed sizes.
             e.ris_lengths = {1, 2, 4};
         },
         SizesForm::RunTime},
        {"another chain", [](Experiment& e) { e.chain.pop_back(); }, SizesForm::RunTime},
        {"linear scaling", [](Experiment& e) { e.linear_scaling = true; }, SizesForm::RunTime},
        // The fixed sizes' breeding is the wheel's alone.
        {"tournaments", [](Experiment& e) { e.tournament_size = 2; }, SizesForm::RunTime},
    };
    for (const auto& row : rows) {
        // A default-constructed Experiment is the classic experiment.
        Experiment experiment;
        row.change(experiment);
        EXPECT_EQ(sizes_form(experiment), row.form) << row.what;
        const EnginePlan plan(experiment);
        EXPECT_EQ(plan.form, row.form) << row.what;
        // fixed_sizes holds for both the Compiled and the Fixed form, and only RunTime clears it.
        EXPECT_EQ(plan.fixed_sizes, row.form != SizesForm::RunTime) << row.what;
    }
}

}  // namespace
}  // namespace gep
