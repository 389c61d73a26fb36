/*
 * Runs an experiment of any shape from a plan read once, over two population images that trade
 * places at each breeding. record saves the best row's symbols in the tally, and its codes and
 * known results as the elite. restore_elite later writes all three into chromosome 0, so it needs
 * a record first.
 */
#include "engine/general_engine.hpp"

#include <algorithm>

namespace gep {

// The scratch buffers are sized from the plan: one slot per chromosome, and population × cases
// outputs, e.g. 50 × 10 = 500.
GeneralShape::GeneralShape(const Experiment& experiment, bool remember)
    : plan_(experiment),
      evaluate_(plan_, remember),
      breed_(plan_),
      flags_(static_cast<std::size_t>(plan_.population)),
      outputs_(static_cast<std::size_t>(plan_.population) * static_cast<std::size_t>(plan_.cases)),
      fitness_(static_cast<std::size_t>(plan_.population)),
      relative_(static_cast<std::size_t>(plan_.population)) {}

void GeneralShape::clear_populations() {
    for (auto& population : populations_)
        clear_general_population(plan_, population);
}

void GeneralShape::restore_elite() {
    GeneralPopulation& population = current();
    const std::string& best = tally_.last_chromosome();
    std::copy(best.begin(), best.end(), population.symbols.begin());
    std::copy(elite_codes_.begin(), elite_codes_.end(), population.codes.begin());
    std::copy(elite_known_.begin(), elite_known_.end(), population.known.begin());
}

void GeneralShape::record(std::int32_t generation) {
    const std::int32_t length = plan_.length;
    const std::int32_t genes = plan_.genes;
    GeneralPopulation& population = current();
    // Offset of the best chromosome's row: best_index 3 with length 20 gives symbols 60 to 79, and
    // only this row is translated.
    const std::int64_t start = std::int64_t{statistics_.best_index} * length;
    const auto codes = std::span<const SymbolCode>(population.codes).subspan(start, length);
    const auto row = std::span<char>(population.symbols).subspan(start, length);
    translate_general_codes(plan_, codes, row);
    tally_.record(generation, statistics_.best_fitness, row);
    elite_codes_.assign(codes.begin(), codes.end());
    const auto known = std::span<const std::int32_t>(population.known)
                           .subspan(std::int64_t{statistics_.best_index} * genes, genes);
    elite_known_.assign(known.begin(), known.end());
}

void GeneralShape::breed() {
    // Toggles between 0 and 1; current_ changes only after breeding has read the old image.
    const std::size_t next = 1 - current_;
    GeneralPopulation& population = current();
    breed_.breed(population.codes, population.known, fitness_, statistics_,
                 populations_[next].codes, populations_[next].known, random_);
    current_ = next;
}

}  // namespace gep
