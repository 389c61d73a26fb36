/*
 * Computes least-squares scaling of chromosome outputs. fit_line takes the means and centred sums,
 * apply_fit maps each output through A + B f and counts results past the limit, and scale_outputs
 * runs both on a copy so that a failure leaves the caller's outputs as they were. scale_population
 * repeats that arithmetic for a whole population table, four chromosomes at a time and then one at
 * a time, and marks failures in the flags instead of returning none. The experiment-level
 * functions evaluate one chromosome through a ResultCache, unscaled, then scale it when asked.
 */
#include "evaluation/linear_scaling.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "evaluation/result_cache.hpp"
#include "genome/plan.hpp"

namespace gep {

namespace {

bool within_limit(double value) {
    return std::fabs(value) <= VALUE_LIMIT;  // false for a NaN
}

}  // namespace

std::optional<LinearFit> fit_line(std::span<const double> outputs,
                                  std::span<const double> targets) {
    const std::size_t n = outputs.size();
    double sum_f = 0.0;
    double sum_t = 0.0;
    bool all_equal = true;
    for (std::size_t j = 0; j < n; ++j) {
        sum_f += outputs[j];
        sum_t += targets[j];
        // Exact comparison with the first output, so {2, 2, 2} keeps slope 0 and, with targets {1,
        // 2, 6}, gets intercept 3, the target mean.
        all_equal = all_equal && outputs[j] == outputs[0];
    }
    const double count = static_cast<double>(n);
    // With no cases this is 0 / 0, a NaN that reaches the intercept, so the limit check below
    // returns none.
    const double mean_f = sum_f / count;
    const double mean_t = sum_t / count;
    LinearFit fit{0.0, 0.0};
    // A constant output has no slope to fit; its differences from a rounded mean are noise.
    if (!all_equal) {
        double s_ff = 0.0;
        double s_ft = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double df = outputs[j] - mean_f;
            s_ff += df * df;
            // Example: outputs {1, 2, 3} and targets {3, 5, 7} give means 2 and 5, Sff = 2 and Sft
            // = 4, so B = 2 and A = 5 - 2 * 2 = 1.
            s_ft += df * (targets[j] - mean_t);
        }
        // Sums past the limit would make a slope of rounding alone.
        if (!within_limit(s_ff) || !within_limit(s_ft)) return std::nullopt;
        // Sff can still be zero when outputs differ but their squared differences underflow, so
        // the division is guarded.
        fit.slope = s_ff == 0.0 ? 0.0 : s_ft / s_ff;
    }
    fit.intercept = mean_t - fit.slope * mean_f;
    if (!within_limit(fit.intercept) || !within_limit(fit.slope)) return std::nullopt;
    return fit;
}

// Every output is overwritten even when the result is false, so a caller that needs the originals
// must pass a copy.
bool apply_fit(const LinearFit& fit, std::span<double> outputs) {
    // A count without a branch, so that the loop runs in vector lanes. A finite line of finite
    // outputs gives no NaN, only values past the limit.
    std::int64_t outside = 0;
    for (double& f : outputs) {
        f = fit.intercept + fit.slope * f;
        outside += static_cast<std::int64_t>(std::fabs(f) > VALUE_LIMIT);
    }
    return outside == 0;
}

std::optional<LinearFit> scale_outputs(std::span<double> outputs, std::span<const double> targets) {
    const std::optional<LinearFit> fit = fit_line(outputs, targets);
    if (!fit) return std::nullopt;
    // The scaled values go to a copy first, so a fit that passes but scales past the limit leaves
    // `outputs` untouched.
    std::vector<double> scaled(outputs.begin(), outputs.end());
    if (!apply_fit(*fit, scaled)) return std::nullopt;
    std::copy(scaled.begin(), scaled.end(), outputs.begin());
    return fit;
}

namespace {

// The fit and scaled outputs of W chromosomes side by side, case by case, so that their chains
// of sums overlap; each chromosome's sums are still taken in case order, so the numbers are
// fit_line's and apply_fit's. `dt` holds each target less their mean.
template <std::size_t W>
void scale_lanes(double* rows, std::size_t n, std::span<const double> dt, double mean_t,
                 char* flags) {
    const double count = static_cast<double>(n);
    std::array<double, W> sum{};
    std::array<unsigned, W> equal{};
    equal.fill(1);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t w = 0; w < W; ++w) {
            const double f = rows[w * n + j];
            sum[w] += f;
            // Each row is compared with its own first value, as all_equal is in fit_line.
            equal[w] &= static_cast<unsigned>(f == rows[w * n]);
        }
    }
    std::array<double, W> mean{};
    for (std::size_t w = 0; w < W; ++w)
        mean[w] = sum[w] / count;
    std::array<double, W> s_ff{};
    std::array<double, W> s_ft{};
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t w = 0; w < W; ++w) {
            const double df = rows[w * n + j] - mean[w];
            s_ff[w] += df * df;
            // The targets come already centred; each term is the same subtraction fit_line makes
            // per case, so the sums match.
            s_ft[w] += df * dt[j];
        }
    }
    for (std::size_t w = 0; w < W; ++w) {
        // Rows that are not valid are still summed, but their outputs and flags are left as they
        // were.
        if (flags[w] != STATUS_VALID) continue;
        LinearFit fit{0.0, 0.0};
        if (equal[w] == 0) {
            if (!within_limit(s_ff[w]) || !within_limit(s_ft[w])) {
                flags[w] = STATUS_FAILED;
                continue;
            }
            fit.slope = s_ff[w] == 0.0 ? 0.0 : s_ft[w] / s_ff[w];
        }
        fit.intercept = mean_t - fit.slope * mean[w];
        if (!within_limit(fit.intercept) || !within_limit(fit.slope) ||
            !apply_fit(fit, std::span<double>(rows + w * n, n)))
            flags[w] = STATUS_FAILED;
    }
}

}  // namespace

void scale_population(std::span<const double> targets, std::span<char> flags,
                      std::span<double> outputs) {
    const std::size_t n = targets.size();
    double sum_t = 0.0;
    for (const double t : targets)
        sum_t += t;
    const double mean_t = sum_t / static_cast<double>(n);
    std::vector<double> dt(n);
    for (std::size_t j = 0; j < n; ++j)
        dt[j] = targets[j] - mean_t;
    constexpr std::size_t LANES = 4;
    std::size_t c = 0;
    // The table holds one row of n values per chromosome, so chromosome c starts at c * n; the
    // chromosomes left after the groups of four are scaled one lane each.
    for (; c + LANES <= flags.size(); c += LANES)
        scale_lanes<LANES>(outputs.data() + c * n, n, dt, mean_t, flags.data() + c);
    for (; c < flags.size(); ++c)
        scale_lanes<1>(outputs.data() + c * n, n, dt, mean_t, flags.data() + c);
}

std::optional<std::vector<double>> unscaled_outputs(const Experiment& experiment,
                                                    std::string_view chromosome) {
    const std::vector<SymbolCode> codes = symbol_codes(experiment, chromosome);
    ResultCache evaluate(experiment, false);
    // Evaluates a population of one chromosome: one flag and one row holding a value per case.
    std::vector<char> flag(1);
    std::vector<double> outputs(experiment.cases.size());
    evaluate(codes, flag, outputs);
    if (flag[0] != STATUS_VALID) return std::nullopt;
    return outputs;
}

namespace {

std::vector<double> targets_of(const Experiment& experiment) {
    std::vector<double> targets;
    for (const ExperimentCase& c : experiment.cases)
        targets.push_back(c.target);
    return targets;
}

}  // namespace

std::optional<std::vector<double>> engine_outputs(const Experiment& experiment,
                                                  std::string_view chromosome) {
    std::optional<std::vector<double>> outputs = unscaled_outputs(experiment, chromosome);
    // Scaling runs only when evaluation succeeded and the experiment scales; a failed fit discards
    // the outputs entirely.
    if (outputs && experiment.linear_scaling && !scale_outputs(*outputs, targets_of(experiment))) {
        return std::nullopt;
    }
    return outputs;
}

std::optional<LinearFit> chromosome_fit(const Experiment& experiment, std::string_view chromosome) {
    std::optional<std::vector<double>> outputs = unscaled_outputs(experiment, chromosome);
    if (!outputs) return std::nullopt;
    // Scales whether or not the experiment has linear scaling set.
    return scale_outputs(*outputs, targets_of(experiment));
}

}  // namespace gep
