/*
 * Evaluates the chromosome on the given cases through a copy of the experiment that holds only
 * them, optionally scales the outputs, then measures them against the targets.
 */
#include "solutions/held_out.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "evaluation/linear_scaling.hpp"

namespace gep {

std::optional<FitQuality> fit_quality(const Experiment& experiment, std::string_view chromosome,
                                      const std::vector<ExperimentCase>& cases) {
    if (cases.empty()) return std::nullopt;
    // The caller's experiment keeps its own cases, which chromosome_fit below still fits on.
    Experiment on = experiment;
    on.cases = cases;
    std::optional<std::vector<double>> evaluated = unscaled_outputs(on, chromosome);
    if (!evaluated) return std::nullopt;
    std::vector<double>& outputs = *evaluated;
    if (experiment.linear_scaling) {
        // The line fitted on the cases evolution saw, not refitted to these.
        const std::optional<LinearFit> fit = chromosome_fit(experiment, chromosome);
        // A failed fit or scaling gives no quality at all.
        if (!fit || !apply_fit(*fit, outputs)) return std::nullopt;
    }
    double sum_t = 0.0;
    for (const ExperimentCase& c : cases)
        sum_t += c.target;
    const double mean_t = sum_t / static_cast<double>(cases.size());
    double ss_res = 0.0;
    double ss_tot = 0.0;
    for (std::size_t j = 0; j < cases.size(); ++j) {
        const double residual = cases[j].target - outputs[j];
        const double spread = cases[j].target - mean_t;
        ss_res += residual * residual;
        ss_tot += spread * spread;
    }
    FitQuality quality;
    quality.rmse = std::sqrt(ss_res / static_cast<double>(cases.size()));
    // Targets 2 and 2 with outputs 2 and 3 give SSres 1 and SStot 0, so r2 is -inf and rmse is
    // sqrt(1/2).
    if (ss_res == 0.0)
        quality.r2 = 1.0;
    else if (ss_tot == 0.0)
        quality.r2 = -std::numeric_limits<double>::infinity();
    else
        quality.r2 = 1.0 - ss_res / ss_tot;
    return quality;
}

}  // namespace gep
