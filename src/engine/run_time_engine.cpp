#include "engine/run_time_engine.hpp"

#include <algorithm>

namespace gep {

RunTimeShape::RunTimeShape(const Experiment& experiment, bool remember)
    : plan_(experiment),
      evaluate_(plan_, remember),
      breed_(plan_),
      flags_(static_cast<std::size_t>(plan_.population)),
      outputs_(static_cast<std::size_t>(plan_.population) * static_cast<std::size_t>(plan_.cases)),
      fitness_(static_cast<std::size_t>(plan_.population)),
      relative_(static_cast<std::size_t>(plan_.population)) {}

void RunTimeShape::clear_populations() {
    for (auto& population : populations_)
        clear_run_time_population(plan_, population);
}

void RunTimeShape::restore_elite() {
    RunTimePopulation& population = current();
    const std::string& best = tally_.last_chromosome();
    std::copy(best.begin(), best.end(), population.symbols.begin());
    std::copy(elite_codes_.begin(), elite_codes_.end(), population.codes.begin());
    std::copy(elite_known_.begin(), elite_known_.end(), population.known.begin());
}

void RunTimeShape::record(std::int32_t generation) {
    const std::int32_t length = plan_.length;
    const std::int32_t genes = plan_.genes;
    RunTimePopulation& population = current();
    const std::int64_t start = std::int64_t{statistics_.best_index} * length;
    const auto codes = std::span<const SymbolCode>(population.codes).subspan(start, length);
    const auto row = std::span<char>(population.symbols).subspan(start, length);
    translate_run_time_codes(plan_, codes, row);
    tally_.record(generation, statistics_.best_fitness, row);
    elite_codes_.assign(codes.begin(), codes.end());
    const auto known = std::span<const std::int32_t>(population.known)
                           .subspan(std::int64_t{statistics_.best_index} * genes, genes);
    elite_known_.assign(known.begin(), known.end());
}

void RunTimeShape::breed() {
    const std::size_t next = 1 - current_;
    RunTimePopulation& population = current();
    breed_.breed(population.codes, population.known, fitness_, statistics_,
                 populations_[next].codes, populations_[next].known, random_);
    current_ = next;
}

}  // namespace gep
