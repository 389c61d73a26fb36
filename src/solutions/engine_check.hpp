// A chromosome on its cases as the engine scores it, and formulas held to the engine's values
// there.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "experiment/experiment.hpp"

namespace gep::exact_formula {

struct CaseMiss {
    std::size_t index = 0;
    std::optional<double> value;  // none where the chromosome fails
};

// The first case the chromosome does not score in full, evaluated and scored by the engine's own
// functions; none when it scores them all.
std::optional<CaseMiss> first_missed_case(const Experiment& experiment,
                                          std::string_view chromosome);

}  // namespace gep::exact_formula
