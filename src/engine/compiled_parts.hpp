// The compiled form's parts of the one shape (shape.hpp): every size, the gene table and the
// fitness cases known when compiled, breeding compiled as one function.
#pragma once

#include <cstdint>
#include <utility>

#include "breeding/breeding.hpp"
#include "engine/shape.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/gene_table.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"

namespace gep {

// Fills the flags and linked outputs of a population; it receives the generation number too.
template <typename E>
concept PopulationEvaluator = requires(E& evaluate, std::int32_t generation,
                                       const Population& population, StatusFlags& flags,
                                       ChromosomeOutputTable& outputs) {
    evaluate(generation, population, flags, outputs);
};

// The production evaluation: codes straight to flags and linked outputs, through the table of
// every gene's result. Its kernels are chosen once, when it is made.
struct TableEvaluator {
    Kernels kernels = chosen_kernels();
    void operator()(std::int32_t, const Population& population, StatusFlags& flags,
                    ChromosomeOutputTable& outputs) const {
        evaluate_population_by_table(population, population.known, flags, outputs, kernels);
    }
};

// The parts own their evaluator, as the run-time parts own the result cache; a reference type
// `E` lends them the caller's instead (a test's probe, the literal walk).
template <PopulationEvaluator E>
class CompiledParts {
  public:
    CompiledParts() = default;
    explicit CompiledParts(E evaluate) : evaluate_(std::forward<E>(evaluate)) {}

    static constexpr FixedSizes sizes() { return {}; }
    static constexpr std::int32_t run_count() { return RUN_COUNT; }
    static constexpr std::int32_t generation_count() { return GENERATION_COUNT; }
    static constexpr std::int32_t max_fitness() { return MAX_FITNESS; }

    // The fixed sizes' state needs nothing sized.
    static void size_state(EngineState<FixedSizes>&) {}
    static void clear_populations(EngineState<FixedSizes>& e) { e.population() = Population{}; }
    static void create_population(EngineState<FixedSizes>& e) {
        gep::create_population(e.random, e.population());
    }
    void evaluate(std::int32_t generation, EngineState<FixedSizes>& e) {
        evaluate_(generation, e.population(), e.flags, e.outputs);
    }
    static void compute_fitness(EngineState<FixedSizes>& e) {
        gep::compute_fitness(e.flags, e.outputs, e.fitness, e.statistics);
    }
    static void compute_statistics(EngineState<FixedSizes>& e) {
        compute_population_statistics(e.fitness, e.relative_fitness, e.statistics);
    }
    static const SymbolImage& translate(Population& population) {
        translate_codes(population.codes, population.symbols);
        return population.symbols;
    }
    static void translate_row(Population& population, std::int32_t c) {
        translate_chromosome(population.codes, population.symbols, c);
    }
    static void breed(EngineState<FixedSizes>& e, Population& children) {
        Population& population = e.population();
        breed_codes(population.codes, e.fitness, e.statistics, children.codes, e.random,
                    &population.known, &children.known);
    }

  private:
    E evaluate_;
};

}  // namespace gep
