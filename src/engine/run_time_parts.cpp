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
    e.tally = RunTally(static_cast<double>(plan_.max_fitness));
}

void RunTimeParts::translate_row(RunTimePopulation& population, std::int32_t c) const {
    const std::int32_t length = plan_.length;
    const std::int64_t start = std::int64_t{c} * length;
    translate_codes(plan_, std::span<const SymbolCode>(population.codes).subspan(start, length),
                    std::span<char>(population.symbols).subspan(start, length));
}

}  // namespace gep
