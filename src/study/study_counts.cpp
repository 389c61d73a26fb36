/*
 * Adds each seed's solved generations into vectors that grow only as far as the largest index
 * seen, and merges two tallies by summing them index by index.
 */
#include "study/study_counts.hpp"

#include <numeric>

namespace gep {

void StudyCounts::add_seed(std::span<const std::int32_t> solved_generations) {
    std::int32_t solved = 0;
    for (const std::int32_t generation : solved_generations) {
        if (generation < 0) continue;
        ++solved;
        const auto at = static_cast<std::size_t>(generation);
        // Growing to at + 1 keeps the vector ending at the latest solved generation; for example,
        // a first solve at generation 7 on an empty vector gives size 8.
        if (at >= solved_at.size()) solved_at.resize(at + 1, 0);
        ++solved_at[at];
    }
    ++seed_count;
    const auto k = static_cast<std::size_t>(solved);
    if (k >= seeds_by_solved.size()) seeds_by_solved.resize(k + 1, 0);
    ++seeds_by_solved[k];
}

void StudyCounts::merge(const StudyCounts& other) {
    seed_count += other.seed_count;
    if (other.seeds_by_solved.size() > seeds_by_solved.size())
        seeds_by_solved.resize(other.seeds_by_solved.size(), 0);
    for (std::size_t k = 0; k < other.seeds_by_solved.size(); ++k)
        seeds_by_solved[k] += other.seeds_by_solved[k];
    if (other.solved_at.size() > solved_at.size()) solved_at.resize(other.solved_at.size(), 0);
    for (std::size_t i = 0; i < other.solved_at.size(); ++i)
        solved_at[i] += other.solved_at[i];
}

std::int64_t StudyCounts::solved_runs() const {
    return std::accumulate(solved_at.begin(), solved_at.end(), std::int64_t{0});
}

}  // namespace gep
