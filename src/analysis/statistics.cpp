/*
 * Computes a study's summary figures from its counts. These are the success rate with its spread
 * over seeds and its Wilson interval, the cumulative success P(i) and effort I(i) per generation,
 * and the smallest effort. summarize_counts calls wilson_interval once and runs_required at each
 * generation that has a success.
 */
#include "analysis/statistics.hpp"

#include <cmath>

namespace gep {

std::pair<double, double> wilson_interval(std::int64_t successes, std::int64_t trials) {
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = Z_95 * Z_95;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double half = Z_95 * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    // At 0 or all successes one bound is exactly 0 or 1; rounding would leave a trace.
    return {successes == 0 ? 0.0 : centre - half, successes == trials ? 1.0 : centre + half};
}

std::int64_t runs_required(std::int64_t successes, std::int64_t trials) {
    // Avoids the log of 0 at P = 1; successes must be above 0, which summarize_counts keeps by
    // skipping generations with none solved. For 3 of 10: ln 0.01 / ln 0.7 ≈ 12.9, so 13 runs.
    if (successes >= trials) return 1;
    // 1 - P as failures / trials, which is exact where 1 - (successes / trials) may not be.
    const double failure = static_cast<double>(trials - successes) / static_cast<double>(trials);
    return static_cast<std::int64_t>(
        std::ceil(std::log(EFFORT_TARGET_FAILURE) / std::log(failure)));
}

StudySummary summarize_counts(const StudyCounts& counts, std::int64_t population) {
    StudySummary s;
    s.seed_count = counts.seed_count;
    s.runs = counts.runs();
    s.solved_runs = counts.solved_runs();
    // With no runs the optional figures stay empty and the curves get no entries.
    if (s.runs == 0) return s;
    const auto generations = static_cast<std::size_t>(counts.generations);
    s.cumulative_success.assign(generations, 0.0);
    s.effort_curve.assign(generations, std::nullopt);
    const double rate = static_cast<double>(s.solved_runs) / static_cast<double>(s.runs);
    s.success_rate = rate;
    if (s.seed_count > 1) {
        double squares = 0.0;
        for (std::size_t k = 0; k < counts.seeds_by_solved.size(); ++k) {
            // Each term weighs one seed's deviation of k / runs_per_seed from the overall rate by
            // the count of seeds with k solved runs; dividing by seed_count - 1 gives the sample
            // variance.
            const double deviation = static_cast<double>(k) / counts.runs_per_seed - rate;
            squares += static_cast<double>(counts.seeds_by_solved[k]) * deviation * deviation;
        }
        s.success_rate_sd = std::sqrt(squares / static_cast<double>(s.seed_count - 1));
    }
    const auto [low, high] = wilson_interval(s.solved_runs, s.runs);
    s.ci95_low = low;
    s.ci95_high = high;
    std::int64_t solved_so_far = 0;
    for (std::size_t i = 0; i < generations; ++i) {
        solved_so_far += counts.solved_at_generation(i);
        s.cumulative_success[i] = static_cast<double>(solved_so_far) / static_cast<double>(s.runs);
        if (solved_so_far == 0) continue;
        // With population 60, generation 9 and P = 0.3: 60 × 10 × 13 = 7800. The strict < below
        // keeps the earliest generation on a tie.
        const std::int64_t effort =
            population * static_cast<std::int64_t>(i + 1) * runs_required(solved_so_far, s.runs);
        s.effort_curve[i] = effort;
        if (!s.effort || effort < *s.effort) {
            s.effort = effort;
            s.effort_generation = static_cast<std::int32_t>(i);
        }
    }
    return s;
}

}  // namespace gep
