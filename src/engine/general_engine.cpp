#include "engine/general_engine.hpp"

#include <algorithm>

namespace gep {

GeneralEngine::GeneralEngine(const Experiment& experiment, bool remember)
    : experiment_(experiment),
      evaluate_(experiment_, remember),
      breed_(experiment_),
      records_(static_cast<std::size_t>(experiment.generations)),
      flags_(static_cast<std::size_t>(experiment.population)),
      outputs_(static_cast<std::size_t>(experiment.population) *
               static_cast<std::size_t>(experiment.case_count())),
      fitness_(static_cast<std::size_t>(experiment.population)),
      relative_(static_cast<std::size_t>(experiment.population)) {}

GeneralRunResult GeneralEngine::summarize_run() const {
    GeneralRunResult result;
    for (std::int32_t g = 0; g < recorded_; ++g) {
        const Record& record = records_[static_cast<std::size_t>(g)];
        result.best_fitness = std::max(result.best_fitness, record.best_fitness);
        if (!result.solved_at && record.best_fitness == experiment_.max_fitness())
            result.solved_at = g;
    }
    if (result.solved_at) {
        result.best_chromosome =
            records_[static_cast<std::size_t>(*result.solved_at)].best_chromosome;
    } else if (recorded_ > 0) {
        result.best_chromosome = records_[static_cast<std::size_t>(recorded_ - 1)].best_chromosome;
    }
    return result;
}

}  // namespace gep
