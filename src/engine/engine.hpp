// The experiment as a headless engine: runs, generations and their results, no console or file.
//
// The room of the run loop: it owns an experiment's state, calls the evaluator and breeding in
// their fixed order, and tells a front-end about the moments it may take part in. Programs reach
// it through ExperimentRunner. Here: the compiled form's parts of the one shape (shape.hpp), every
// size, the gene table and the fitness cases known when compiled, and the fixed engine that runs
// the classic experiment with them; run_time_engine.hpp runs any.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

#include "breeding/breeding.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_loop.hpp"
#include "engine/run_result.hpp"
#include "engine/shape.hpp"
#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/gene_table.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"
#include "random/random_source.hpp"

namespace gep {

// The fixed sizes' state: the classic experiment's arrays.
using ExperimentState = EngineState<FixedSizes>;

// The moments at which a front-end takes part; the engine calls them in program order.
//   run_started(run)                       before a run's first population is created
//   creating_population()                  before every population is drawn
//   first_solution(symbols, best_index)    once per experiment, at the first perfect
//                                          chromosome; false ends the experiment at once
//   run_abandoned()                        a later generation scored 0 throughout
// and, only for a front-end that has them (the others pay nothing):
//   generation_recorded(generation, best, average)
//                                          a generation's record was written: its best fitness
//                                          and the population's average, as computed here
//   stop_requested()                       asked before every generation; true ends the
//                                          experiment as Stopped
template <typename F>
concept Frontend = requires(F& frontend, std::int32_t number, const SymbolImage& symbols) {
    frontend.run_started(number);
    frontend.creating_population();
    { frontend.first_solution(symbols, number) } -> std::convertible_to<bool>;
    frontend.run_abandoned();
};

// Fills the flags and linked outputs of a population; it receives the generation number too.
template <typename E>
concept PopulationEvaluator = requires(E& evaluate, std::int32_t generation,
                                       const Population& population, StatusFlags& flags,
                                       ChromosomeOutputTable& outputs) {
    evaluate(generation, population, flags, outputs);
};

struct HeadlessFrontend {
    void run_started(std::int32_t) {}
    void creating_population() {}
    bool first_solution(std::span<const char>, std::int32_t) { return true; }
    void run_abandoned() {}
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

// The compiled form's parts of the shape: sizes, gene table and fitness cases known at compile
// time, an evaluator of the caller's choosing, breeding compiled as one function.
template <PopulationEvaluator E>
class CompiledParts {
  public:
    explicit CompiledParts(E& evaluate) : evaluate_(evaluate) {}

    static constexpr std::int32_t run_count() { return RUN_COUNT; }
    static constexpr std::int32_t generation_count() { return GENERATION_COUNT; }
    static constexpr std::int32_t max_fitness() { return MAX_FITNESS; }

    static void clear_populations(ExperimentState& e) { e.population() = Population{}; }
    static void create_population(ExperimentState& e) {
        gep::create_population(e.random, e.population());
    }
    void evaluate(std::int32_t generation, ExperimentState& e) {
        evaluate_(generation, e.population(), e.flags, e.outputs);
    }
    static void compute_fitness(ExperimentState& e) {
        gep::compute_fitness(e.flags, e.outputs, e.fitness, e.statistics);
    }
    static void compute_statistics(ExperimentState& e) {
        compute_population_statistics(e.fitness, e.relative_fitness, e.statistics);
    }
    static const SymbolImage& translate(Population& population) {
        translate_codes(population.codes, population.symbols);
        return population.symbols;
    }
    static void translate_row(Population& population, std::int32_t c) {
        translate_chromosome(population.codes, population.symbols, c);
    }
    static void breed(ExperimentState& e, Population& children) {
        Population& population = e.population();
        breed_codes(population.codes, e.fitness, e.statistics, children.codes, e.random,
                    &population.known, &children.known);
    }

  private:
    E& evaluate_;
};

template <PopulationEvaluator E>
using FixedShape = Shape<FixedSizes, CompiledParts<E>>;

// One run of the classic shape: generations until the counter reaches GENERATION_COUNT. Returns
// Declined when the front-end ends the experiment at the first solution, Stopped when it asks to
// stop between generations. The evaluator receives the generation number and the population and
// fills the flags and linked outputs.
template <Frontend F, PopulationEvaluator E>
ExperimentOutcome run_generations(ExperimentState& state, F& frontend, E& evaluate) {
    CompiledParts<E> parts(evaluate);
    FixedShape<E> shape(FixedSizes{}, state, parts);
    return run_generations_of(shape, frontend);
}

// A whole classic experiment for one seed: 100 runs into `results`. After Declined or Stopped, it
// holds only the runs before the current one.
template <Frontend F, PopulationEvaluator E, RunSink S>
ExperimentOutcome run_experiment(std::uint32_t seed, ExperimentState& state, F& frontend,
                                 E& evaluate, S& results) {
    CompiledParts<E> parts(evaluate);
    FixedShape<E> shape(FixedSizes{}, state, parts);
    return run_experiment_of(seed, shape, frontend, results);
}

// A worker's engine: its tables are made once and serve every experiment it runs.
class FixedEngine {
  public:
    FixedEngine() : state_(std::make_unique<ExperimentState>()) {}

    template <Frontend F, RunSink S>
    ExperimentOutcome run(std::uint32_t seed, F& frontend, S& results) {
        return run_experiment(seed, *state_, frontend, evaluate_, results);
    }

    // The experiment with no front-end: answered y, nothing shown, every run's result kept.
    // Compiled once, in the engine's own file.
    void run(std::uint32_t seed, SeedResults& results);

  private:
    std::unique_ptr<ExperimentState> state_;
    TableEvaluator evaluate_;
};

}  // namespace gep
