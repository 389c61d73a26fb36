// An experiment's settings as a JSON object, for every summary that names its experiment. Only
// analysis/ includes this header: it alone links the JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include "experiment/experiment.hpp"

namespace gep {

nlohmann::json experiment_json(const Experiment& experiment);

}  // namespace gep
