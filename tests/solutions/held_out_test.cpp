// R^2 and the RMSE of a chromosome on held-out cases, against sums worked out by hand.
#include "solutions/held_out.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {
namespace {

TEST(FitQuality, RSquaredAndRootMeanSquareErrorOnHeldOutCases) {
    Experiment experiment;
    experiment.functions = "*/";
    experiment.head = 2, experiment.genes = 1;
    experiment.cases = {{0, 1}, {1, 3}, {-1, 3}, {2, 9}};  // 2a^2 + 1
    const struct {
        const char* name;
        const char* chromosome;
        bool scaled;
        std::vector<ExperimentCase> cases;
        std::optional<FitQuality> quality;
    } rows[] = {
        // a^2 against a^2 + 1 at 4 and 5: residuals 1 and 1, mean 21.5, SStot 2 x 4.5^2.
        {"unscaled", "*aaa", false, {{4, 17}, {5, 26}}, FitQuality{1.0 - 2.0 / 40.5, 1.0}},
        {"on the cases themselves", "*aaa", false, {{2, 4}, {3, 9}}, FitQuality{1.0, 0.0}},
        // Scaled by its fit on the cases, A = 1 and B = 2 exactly, not refitted: 19 and 33
        // against 20 and 33, mean 26.5.
        {"scaled", "*aaa", true, {{3, 20}, {4, 33}}, FitQuality{1.0 - 1.0 / 84.5, std::sqrt(0.5)}},
        {"failing at a held-out case", "/aaa", false, {{1, 1}, {0, 1}}, std::nullopt},
        {"no held-out case", "*aaa", false, {}, std::nullopt},
    };
    for (const auto& row : rows) {
        Experiment e = experiment;
        e.linear_scaling = row.scaled;
        const std::optional<FitQuality> quality = fit_quality(e, row.chromosome, row.cases);
        ASSERT_EQ(quality.has_value(), row.quality.has_value()) << row.name;
        if (!quality) continue;
        EXPECT_EQ(quality->r2, row.quality->r2) << row.name;
        EXPECT_EQ(quality->rmse, row.quality->rmse) << row.name;
    }
}

}  // namespace
}  // namespace gep
