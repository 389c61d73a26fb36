#include "study/study_counts.hpp"

#include <numeric>

namespace gep {

void StudyCounts::add_experiment(std::span<const std::int32_t> solved_generations) {
    std::int32_t solved = 0;
    for (const std::int32_t generation : solved_generations) {
        if (generation < 0) continue;
        ++solved;
        ++solved_at[static_cast<std::size_t>(generation)];
    }
    ++experiments;
    ++experiments_by_solved[static_cast<std::size_t>(solved)];
}

void StudyCounts::merge(const StudyCounts& other) {
    experiments += other.experiments;
    for (std::size_t k = 0; k < experiments_by_solved.size(); ++k)
        experiments_by_solved[k] += other.experiments_by_solved[k];
    for (std::size_t i = 0; i < solved_at.size(); ++i)
        solved_at[i] += other.solved_at[i];
}

std::int64_t StudyCounts::solved_runs() const {
    return std::accumulate(solved_at.begin(), solved_at.end(), std::int64_t{0});
}

}  // namespace gep
