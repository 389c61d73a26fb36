// What a study counts of its runs: integers only, so the summary of shards merged in any order
// is the summary of the whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gep {

struct StudyCounts {
    // For seeds of `runs_per_seed` runs of at most `generations` generations.
    explicit StudyCounts(std::int32_t runs_per_seed = 100, std::int32_t generations = 100)
        : runs_per_seed(runs_per_seed), generations(generations) {}

    std::int32_t runs_per_seed;
    std::int32_t generations;
    std::int64_t seed_count = 0;
    // seeds_by_solved[k]: seeds with k solved runs. Like solved_at, it ends after the largest
    // such k, so that no count is held for every run a seed may have.
    std::vector<std::int64_t> seeds_by_solved;
    // solved_at[i]: runs whose first perfect generation was i. It ends after the latest such
    // generation, so that a study of endless runs does not hold a count for each generation.
    std::vector<std::int64_t> solved_at;

    // solved_at[i], 0 beyond its end.
    std::int64_t solved_at_generation(std::size_t i) const {
        return i < solved_at.size() ? solved_at[i] : 0;
    }

    // One seed's runs, given the solved generation of each (-1: never solved).
    void add_seed(std::span<const std::int32_t> solved_generations);
    // Counts of the same shape only.
    void merge(const StudyCounts& other);
    std::int64_t runs() const { return seed_count * runs_per_seed; }
    std::int64_t solved_runs() const;
};

}  // namespace gep
