// What a study counts of its runs: integers only, so the summary of shards merged in any order
// is the summary of the whole.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "genome/genome.hpp"

namespace gep {

struct StudyCounts {
    std::int64_t experiments = 0;
    // experiments_by_solved[k]: experiments with k solved runs.
    std::array<std::int64_t, RUN_COUNT + 1> experiments_by_solved{};
    // solved_at[i]: runs whose first perfect generation was i.
    std::array<std::int64_t, GENERATION_COUNT> solved_at{};

    // One experiment, given the solved generation of each of its runs (-1: never solved).
    void add_experiment(std::span<const std::int32_t, RUN_COUNT> solved_generations);
    void merge(const StudyCounts& other);
    std::int64_t runs() const { return experiments * RUN_COUNT; }
    std::int64_t solved_runs() const;
};

}  // namespace gep
