// Linear scaling: a chromosome's outputs f replaced by A + B f, the least-squares line through
// them and the targets, so that evolution looks for the shape of a formula and the fit supplies
// its offset and scale.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {

struct LinearFit {
    double intercept = 0.0;  // A
    double slope = 1.0;      // B
    bool operator==(const LinearFit&) const = default;
};

// The fit of `targets` by A + B f over the cases in order: mf and mt the sums of f and t over n,
// Sff = sum (f - mf)^2 and Sft = sum (f - mf)(t - mt); B = Sft / Sff, or 0 when every f equals
// the first; A = mt - B mf. None when Sff, Sft, A or B is beyond the engine's value limit or not
// a number.
std::optional<LinearFit> fit_line(std::span<const double> outputs, std::span<const double> targets);

// `outputs` replaced by A + B f (the product rounded, then the sum); false when one of them is
// beyond the value limit. For a fit from fit_line, whose outputs are then all finite.
bool apply_fit(const LinearFit& fit, std::span<double> outputs);

// Every valid chromosome of a population scaled in place (`outputs` holds flags.size() rows of
// targets.size() values); a chromosome whose fit or scaled outputs fail is flagged failed.
void scale_population(std::span<const double> targets, std::span<char> flags,
                      std::span<double> outputs);

// The fit of one chromosome's outputs, scaled in place: none (the outputs as they were) when it
// fails.
std::optional<LinearFit> scale_outputs(std::span<double> outputs, std::span<const double> targets);

// One chromosome of the experiment (its symbols) evaluated literally on every case, never
// scaled: the outputs, or none when it fails.
std::optional<std::vector<double>> unscaled_outputs(const Experiment& experiment,
                                                    std::string_view chromosome);

// One chromosome of the experiment (its symbols) evaluated on every case as the engine does,
// scaled when the experiment scales: the outputs, or none when it fails.
std::optional<std::vector<double>> engine_outputs(const Experiment& experiment,
                                                  std::string_view chromosome);

// The fit of one chromosome of a scaling experiment on its cases; none when it fails there.
std::optional<LinearFit> chromosome_fit(const Experiment& experiment, std::string_view chromosome);

}  // namespace gep
