#include "breeding/general_breeding.hpp"

#include <algorithm>

#include "breeding/general_breeding_steps.hpp"

namespace gep {

std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain) {
    std::vector<BreedingStep> steps;
    for (const std::string& name : chain) {
        const auto at = std::find(DEFAULT_CHAIN.begin(), DEFAULT_CHAIN.end(), name);
        if (at != DEFAULT_CHAIN.end())
            steps.push_back(static_cast<BreedingStep>(at - DEFAULT_CHAIN.begin()));
    }
    return steps;
}

void build_general_wheel(const Experiment& experiment, std::span<const std::int32_t> fitness,
                         const GeneralStatistics& statistics, std::vector<std::int32_t>& wheel) {
    // 10 x N x f is exact in 64 bits and, below 2^53, as a double.
    const std::int64_t scale = 10 * std::int64_t{experiment.population};
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    wheel.resize(fitness.size());
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        const double share = static_cast<double>(scale * fitness[i]) / divisor;
        wheel[i] = static_cast<std::int32_t>(i == 0 ? share : share + wheel[i - 1]);
    }
}

GeneralBreeder::GeneralBreeder(const Experiment& experiment)
    : experiment_(experiment),
      n_(experiment.population),
      genes_(experiment.genes),
      head_(experiment.head),
      gene_length_(experiment.gene_length()),
      length_(experiment.chromosome_length()),
      terminal_(experiment.terminal_code()),
      terminal_count_(experiment.terminal_count()),
      steps_(breeding_steps(experiment.chain)),
      in_head_(static_cast<std::size_t>(experiment.image_length())),
      taken_(static_cast<std::size_t>(experiment.population)) {
    // Mutation asks this of every drawn position; a table spares it two divisions.
    for (std::size_t p = 0; p < in_head_.size(); ++p)
        in_head_[p] =
            static_cast<std::int32_t>(p % static_cast<std::size_t>(length_)) % gene_length_ < head_;
}

void GeneralBreeder::insert_into_head(std::int32_t* row, std::int32_t root, std::int32_t at,
                                      std::int32_t from, std::int32_t count) {
    old_.assign(row, row + length_);
    for (std::int32_t k = 0; k < count; ++k)
        row[at + k] = old_[from + k];
    for (std::int32_t p = at + count; p < root + head_; ++p)
        row[p] = old_[p - count];
}

template void GeneralBreeder::breed(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                    std::span<const std::int32_t>, const GeneralStatistics&,
                                    std::span<std::int32_t>, std::span<std::int32_t>,
                                    RandomSource&);
template void GeneralBreeder::breed(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                    std::span<const std::int32_t>, const GeneralStatistics&,
                                    std::span<std::int32_t>, std::span<std::int32_t>,
                                    StreamSource&);
template const std::vector<std::int32_t>& GeneralBreeder::pick(std::int32_t, RandomSource&);
template const std::vector<std::int32_t>& GeneralBreeder::pick(std::int32_t, StreamSource&);

}  // namespace gep
