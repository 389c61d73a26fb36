// Linear scaling against the closed-form least-squares line worked out by hand on small cases
// whose sums are exact in doubles.
#include "evaluation/linear_scaling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "evaluation/evaluation.hpp"

namespace gep {
namespace {

TEST(LinearScaling, FitsTheLeastSquaresLine) {
    const struct {
        const char* what;
        std::vector<double> outputs, targets;
        std::optional<LinearFit> fit;
        std::vector<double> scaled;
    } rows[] = {
        // t = 1 + 2f exactly.
        {"a line", {1, 2, 3, 4}, {3, 5, 7, 9}, LinearFit{1, 2}, {3, 5, 7, 9}},
        // mf = 1, mt = 2, Sff = 2, Sft = 1 + 0 + 3 = 4: B = 2, A = 2 - 2 = 0.
        {"a residue", {0, 1, 2}, {1, 0, 5}, LinearFit{0, 2}, {0, 2, 4}},
        // mf = 2, mt = 0.5, Sff = 8, Sft = -2 - 2 = -4: B = -0.5, A = 1.5.
        {"a falling line",
         {0, 4, 2, 2},
         {1, -1, 0.5, 1.5},
         LinearFit{1.5, -0.5},
         {1.5, -0.5, 0.5, 0.5}},
        // Every output the same: no slope, the mean of the targets.
        {"a constant", {0.1, 0.1, 0.1}, {1, 2, 6}, LinearFit{3, 0}, {3, 3, 3}},
        {"two cases", {-1, 1}, {10, 20}, LinearFit{15, 5}, {10, 20}},
        // Sff past the value limit: refused rather than a slope of rounding.
        {"outputs too far apart", {1e300, -1e300}, {1, 0}, std::nullopt, {}},
        {"a slope past the limit", {0, 1e-150}, {0, 1e300}, std::nullopt, {}},
    };
    for (const auto& row : rows) {
        const std::optional<LinearFit> fit = fit_line(row.outputs, row.targets);
        EXPECT_EQ(fit, row.fit) << row.what;
        std::vector<double> outputs = row.outputs;
        EXPECT_EQ(scale_outputs(outputs, row.targets), row.fit) << row.what;
        EXPECT_EQ(outputs, row.fit ? row.scaled : row.outputs) << row.what;
    }
}

TEST(LinearScaling, AScaledOutputPastTheLimitFails) {
    std::vector<double> outputs{1.0, 2.0};
    EXPECT_FALSE(apply_fit(LinearFit{1.7e308, 1e308}, outputs));
    outputs = {1.0, 2.0};
    EXPECT_EQ(scale_outputs(outputs, std::vector<double>{-1e308, 1.7e308}), std::nullopt);
    EXPECT_EQ(outputs, (std::vector<double>{1.0, 2.0}));
}

// Failed chromosomes stay as they are; valid ones are scaled row by row, and one whose fit fails
// becomes failed.
TEST(LinearScaling, ScalesEveryValidRowOfAPopulation) {
    const std::vector<double> targets{3, 5, 7};
    std::vector<char> flags{STATUS_VALID, STATUS_FAILED, STATUS_VALID, STATUS_VALID};
    std::vector<double> outputs{1, 2, 3, 0, 0, 0, 2, 4, 6, 1e300, -1e300, 0};
    scale_population(targets, flags, outputs);
    EXPECT_EQ(flags, (std::vector<char>{STATUS_VALID, STATUS_FAILED, STATUS_VALID, STATUS_FAILED}));
    EXPECT_EQ(std::vector<double>(outputs.begin(), outputs.begin() + 9),
              (std::vector<double>{3, 5, 7, 0, 0, 0, 3, 5, 7}));
}

// The population's path, chromosomes side by side, against fit_line and apply_fit row by row:
// the same bits, the same failures, for a count of chromosomes that leaves a remainder.
TEST(LinearScaling, ThePopulationPathIsTheOneChromosomeRule) {
    const std::vector<double> targets{0.1, -3.7, 2.2, 1e-3, 5.5, 0.0, 7.25};
    const std::size_t n = targets.size();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    const std::size_t count = 11;
    std::vector<double> outputs(count * n);
    for (double& f : outputs)
        f = value(random);
    // A constant row, one past the limits, and a failed one.
    std::fill_n(outputs.begin() + 2 * static_cast<std::ptrdiff_t>(n), n, 0.3);
    outputs[5 * n] = 1e300, outputs[5 * n + 1] = -1e300;
    std::vector<char> flags(count, STATUS_VALID);
    flags[9] = STATUS_FAILED;
    std::vector<double> scaled = outputs;
    std::vector<char> scaled_flags = flags;
    scale_population(targets, scaled_flags, scaled);
    for (std::size_t c = 0; c < count; ++c) {
        std::vector<double> row(outputs.begin() + static_cast<std::ptrdiff_t>(c * n),
                                outputs.begin() + static_cast<std::ptrdiff_t>((c + 1) * n));
        if (flags[c] != STATUS_VALID) {
            EXPECT_EQ(scaled_flags[c], STATUS_FAILED) << "row " << c;
            continue;
        }
        const std::optional<LinearFit> fit = fit_line(row, targets);
        const bool inside = fit && apply_fit(*fit, row);
        EXPECT_EQ(scaled_flags[c], inside ? STATUS_VALID : STATUS_FAILED) << "row " << c;
        if (!inside) continue;
        for (std::size_t j = 0; j < n; ++j)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(scaled[c * n + j]),
                      std::bit_cast<std::uint64_t>(row[j]))
                << "row " << c << " case " << j;
    }
    EXPECT_EQ(scaled_flags[5], STATUS_FAILED);
}

}  // namespace
}  // namespace gep
