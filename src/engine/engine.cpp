/*
 * Compiles the two engine forms once here, matching the header's extern declarations, and counts a
 * seed's runs that reached a solution.
 */
#include "engine/engine.hpp"

#include <algorithm>

namespace gep {

template class Engine<FixedSizes, CompiledParts<TableEvaluator>>;
template class Engine<RunTimeSizes, RunTimeParts>;

std::int32_t count_solved(const SeedResults& results) {
    return static_cast<std::int32_t>(
        std::count_if(results.begin(), results.end(),
                      [](const RunResult& run) { return run.solved_at.has_value(); }));
}

}  // namespace gep
