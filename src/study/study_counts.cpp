#include "study/study_counts.hpp"

#include <numeric>

namespace gep {

void StudyCounts::add_experiment(std::span<const std::int32_t> solved_generations) {
    std::int32_t solved = 0;
    for (const std::int32_t generation : solved_generations) {
        if (generation < 0) continue;
        ++solved;
        const auto at = static_cast<std::size_t>(generation);
        if (at >= solved_at.size()) solved_at.resize(at + 1, 0);
        ++solved_at[at];
    }
    ++experiments;
    const auto k = static_cast<std::size_t>(solved);
    if (k >= experiments_by_solved.size()) experiments_by_solved.resize(k + 1, 0);
    ++experiments_by_solved[k];
}

void StudyCounts::merge(const StudyCounts& other) {
    experiments += other.experiments;
    if (other.experiments_by_solved.size() > experiments_by_solved.size())
        experiments_by_solved.resize(other.experiments_by_solved.size(), 0);
    for (std::size_t k = 0; k < other.experiments_by_solved.size(); ++k)
        experiments_by_solved[k] += other.experiments_by_solved[k];
    if (other.solved_at.size() > solved_at.size()) solved_at.resize(other.solved_at.size(), 0);
    for (std::size_t i = 0; i < other.solved_at.size(); ++i)
        solved_at[i] += other.solved_at[i];
}

std::int64_t StudyCounts::solved_runs() const {
    return std::accumulate(solved_at.begin(), solved_at.end(), std::int64_t{0});
}

}  // namespace gep
