// How well a chromosome's values fit a set of cases: R^2 and the root-mean-square error, on the
// cases it was evolved on and on held-out ones.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "experiment/experiment.hpp"

namespace gep {

struct FitQuality {
    double r2 = 0.0;    // 1 - SSres / SStot; 1 when SSres is 0, -inf beside an SStot of 0
    double rmse = 0.0;  // sqrt(SSres / n)
};

// The chromosome evaluated on `cases` as the engine does, scaled by its fit on the experiment's
// own cases when the experiment scales, against their targets; none when it fails at one, or
// there are none. SSres = sum (t - o)^2 and SStot = sum (t - mt)^2, mt the targets' mean, each
// summed in case order.
std::optional<FitQuality> fit_quality(const Experiment& experiment, std::string_view chromosome,
                                      const std::vector<ExperimentCase>& cases);

}  // namespace gep
