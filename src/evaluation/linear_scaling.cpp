#include "evaluation/linear_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
        all_equal = all_equal && outputs[j] == outputs[0];
    }
    const double count = static_cast<double>(n);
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
            s_ft += df * (targets[j] - mean_t);
        }
        // Sums past the limit would make a slope of rounding alone.
        if (!within_limit(s_ff) || !within_limit(s_ft)) return std::nullopt;
        fit.slope = s_ff == 0.0 ? 0.0 : s_ft / s_ff;
    }
    fit.intercept = mean_t - fit.slope * mean_f;
    if (!within_limit(fit.intercept) || !within_limit(fit.slope)) return std::nullopt;
    return fit;
}

bool apply_fit(const LinearFit& fit, std::span<double> outputs) {
    bool inside = true;
    for (double& f : outputs) {
        f = fit.intercept + fit.slope * f;
        inside = inside && within_limit(f);
    }
    return inside;
}

std::optional<LinearFit> scale_outputs(std::span<double> outputs, std::span<const double> targets) {
    const std::optional<LinearFit> fit = fit_line(outputs, targets);
    if (!fit) return std::nullopt;
    std::vector<double> scaled(outputs.begin(), outputs.end());
    if (!apply_fit(*fit, scaled)) return std::nullopt;
    std::copy(scaled.begin(), scaled.end(), outputs.begin());
    return fit;
}

void scale_population(std::span<const double> targets, std::span<char> flags,
                      std::span<double> outputs) {
    const std::size_t cases = targets.size();
    for (std::size_t c = 0; c < flags.size(); ++c) {
        if (flags[c] != STATUS_VALID) continue;
        const std::span<double> row = outputs.subspan(c * cases, cases);
        const std::optional<LinearFit> fit = fit_line(row, targets);
        if (!fit || !apply_fit(*fit, row)) flags[c] = STATUS_FAILED;
    }
}

namespace {

// The unscaled outputs of one chromosome on every case; none when it fails.
std::optional<std::vector<double>> raw_outputs(const Experiment& experiment,
                                               std::string_view chromosome) {
    const std::vector<SymbolCode> codes = symbol_codes(experiment, chromosome);
    ResultCache evaluate(experiment, false);
    std::vector<char> flag(1);
    std::vector<double> outputs(experiment.cases.size());
    evaluate(codes, flag, outputs);
    if (flag[0] != STATUS_VALID) return std::nullopt;
    return outputs;
}

std::vector<double> targets_of(const Experiment& experiment) {
    std::vector<double> targets;
    for (const ExperimentCase& c : experiment.cases)
        targets.push_back(c.target);
    return targets;
}

}  // namespace

std::optional<std::vector<double>> engine_outputs(const Experiment& experiment,
                                                  std::string_view chromosome) {
    std::optional<std::vector<double>> outputs = raw_outputs(experiment, chromosome);
    if (outputs && experiment.linear_scaling && !scale_outputs(*outputs, targets_of(experiment))) {
        return std::nullopt;
    }
    return outputs;
}

std::optional<LinearFit> chromosome_fit(const Experiment& experiment, std::string_view chromosome) {
    std::optional<std::vector<double>> outputs = raw_outputs(experiment, chromosome);
    if (!outputs) return std::nullopt;
    return scale_outputs(*outputs, targets_of(experiment));
}

}  // namespace gep
