#include "engine/general_engine.hpp"

#include <algorithm>

namespace gep {

GeneralEngine::GeneralEngine(const Experiment& experiment, bool remember)
    : experiment_(experiment),
      evaluate_(experiment_, remember),
      breed_(experiment_),
      flags_(static_cast<std::size_t>(experiment.population)),
      outputs_(static_cast<std::size_t>(experiment.population) *
               static_cast<std::size_t>(experiment.case_count())),
      fitness_(static_cast<std::size_t>(experiment.population)),
      relative_(static_cast<std::size_t>(experiment.population)) {}

}  // namespace gep
