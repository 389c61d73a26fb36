#include "engine/general_engine.hpp"

#include <algorithm>

namespace gep {

GeneralShape::GeneralShape(const Experiment& experiment, bool remember)
    : experiment_(experiment),
      evaluate_(experiment_, remember),
      breed_(experiment_),
      flags_(static_cast<std::size_t>(experiment.population)),
      outputs_(static_cast<std::size_t>(experiment.population) *
               static_cast<std::size_t>(experiment.case_count())),
      fitness_(static_cast<std::size_t>(experiment.population)),
      relative_(static_cast<std::size_t>(experiment.population)) {}

void GeneralShape::clear_populations() {
    for (auto& population : populations_) {
        population.codes.assign(static_cast<std::size_t>(experiment_.image_length()), 0);
        population.symbols.assign(population.codes.size(), '\0');
        population.known.assign(static_cast<std::size_t>(experiment_.population) *
                                    static_cast<std::size_t>(experiment_.genes),
                                -1);
    }
}

void GeneralShape::restore_elite() {
    const std::int32_t length = experiment_.chromosome_length();
    GeneralPopulation& population = current();
    const std::string& best = tally_.last_chromosome();
    std::copy(best.begin(), best.end(), population.symbols.begin());
    std::fill_n(population.known.begin(), experiment_.genes, -1);
    for (std::int32_t p = 0; p < length; ++p) {
        const auto found = symbols_.find(best[p]);
        if (found != std::string::npos) population.codes[p] = static_cast<std::int32_t>(found) + 1;
    }
}

void GeneralShape::record(std::int32_t generation) {
    const std::int32_t length = experiment_.chromosome_length();
    GeneralPopulation& population = current();
    const std::int64_t start = std::int64_t{statistics_.best_index} * length;
    const auto row = std::span<char>(population.symbols).subspan(start, length);
    translate_general_codes(
        experiment_, std::span<const std::int32_t>(population.codes).subspan(start, length), row);
    tally_.record(generation, statistics_.best_fitness, row);
}

void GeneralShape::breed() {
    const std::size_t next = 1 - current_;
    GeneralPopulation& population = current();
    {
        // One stream of generator blocks for the generation's breeding: the same draws.
        StreamSource stream(random_);
        breed_.breed(population.codes, population.known, fitness_, statistics_,
                     populations_[next].codes, populations_[next].known, stream);
    }
    current_ = next;
}

}  // namespace gep
