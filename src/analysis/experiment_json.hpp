// An experiment's settings as a JSON object, for every summary that names its experiment. Only
// analysis/ includes this header: it alone links the JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include "experiment/experiment.hpp"

namespace gep {

// Settings added after the first ones: in the object only where they differ from the classic
// experiment's, or always.
enum class LaterSettings { WhenSet, Always };

nlohmann::json experiment_json(const Experiment& experiment,
                               LaterSettings later = LaterSettings::WhenSet);

}  // namespace gep
