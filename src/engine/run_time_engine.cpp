/*
 * Builds the run-time shape's own plan, evaluator and breeder from an experiment, then runs its
 * per-generation steps over two population images used by turns. Those steps are restoring the
 * elite, recording the best chromosome with only its row translated, and breeding one image into
 * the other.
 */
#include "engine/run_time_engine.hpp"

#include <algorithm>

namespace gep {

// The evaluator and breeder are given plan_, so plan_ must be declared, and therefore built,
// before them. outputs_ holds one value per chromosome per case: 100 chromosomes and 10 cases give
// 1000.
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
    gep::restore_elite(breed_.sizes(), elite_, tally_, population.codes.data(),
                       population.symbols.data(), population.known.data());
}

void RunTimeShape::record(std::int32_t generation) {
    RunTimePopulation& population = current();
    const std::int32_t length = plan_.length;
    record_best(
        breed_.sizes(), generation, statistics_, population.codes.data(), population.symbols.data(),
        population.known.data(),
        [this, &population, length](std::int32_t c) {
            // The offset is widened to 64 bits before multiplying, so c times the length cannot
            // overflow.
            const std::int64_t start = std::int64_t{c} * length;
            translate_run_time_codes(
                plan_, std::span<const SymbolCode>(population.codes).subspan(start, length),
                std::span<char>(population.symbols).subspan(start, length));
        },
        elite_, tally_);
}

void RunTimeShape::breed() {
    // Breeding reads the current image and writes the other one, 0 into 1 or 1 into 0, and then
    // the other becomes current.
    const std::size_t next = 1 - current_;
    RunTimePopulation& population = current();
    breed_.breed(population.codes, population.known, fitness_, statistics_,
                 populations_[next].codes, populations_[next].known, random_);
    current_ = next;
}

}  // namespace gep
