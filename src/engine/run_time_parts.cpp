/*
 * Sizes an engine state's tables to the plan's population and case count, and gives the state a
 * tally that uses the plan's maximum fitness.
 */
#include "engine/run_time_parts.hpp"

namespace gep {

RunTimeParts::RunTimeParts(const Experiment& experiment, bool remember)
    : plan_(experiment), evaluate_(plan_, remember), breed_(plan_) {}

void RunTimeParts::size_state(EngineState<RunTimeSizes>& e) const {
    const auto population = static_cast<std::size_t>(plan_.population);
    e.flags.assign(population, 0);
    e.outputs.assign(population * static_cast<std::size_t>(plan_.cases), 0.0);
    e.fitness.assign(population, 0);
    e.relative_fitness.assign(population, 0.0);
    // The tally counts a run as solved only on a record equal to this maximum.
    e.tally = RunTally(static_cast<double>(plan_.max_fitness));
}

}  // namespace gep
