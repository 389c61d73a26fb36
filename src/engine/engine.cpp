#include "engine/engine.hpp"

#include <algorithm>

namespace gep {

void FixedEngine::run(std::uint32_t seed, SeedResults& results) {
    HeadlessFrontend headless;
    run(seed, headless, results);
}

std::int32_t count_solved(const SeedResults& results) {
    return static_cast<std::int32_t>(
        std::count_if(results.begin(), results.end(),
                      [](const RunResult& run) { return run.solved_at.has_value(); }));
}

}  // namespace gep
