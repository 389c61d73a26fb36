// The experiment as a headless engine: runs, generations and their results, no console or file.
//
// The room of the run loop: it owns an experiment's state, calls the evaluator and breeding in
// their fixed order, and tells a front-end about the moments it may take part in. Programs reach
// it through ExperimentRunner. Here: the fixed engine, every size, the gene table and the fitness
// cases known when compiled, which runs the classic experiment; run_time_engine.hpp runs any.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

#include "breeding/breeding.hpp"
#include "engine/elite.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_loop.hpp"
#include "engine/run_result.hpp"
#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/gene_table.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"
#include "random/random_source.hpp"

namespace gep {

// Everything one experiment works on, allocated once and reused by every experiment a worker
// runs, since a study runs thousands one after another.
//
// Within a run only the codes are bred; the symbol image is brought in step where it is read:
// the best chromosome's row for its record, the whole image for the first solution. Evaluators
// read the codes.
struct ExperimentState {
    RandomSource random{0};
    bool solution_reported = false;
    // The current generation and the next, by turns: breeding reads one image and writes the
    // other, so nothing is copied back.
    std::array<Population, 2> populations;
    std::int32_t current = 0;
    Population& population() { return populations[static_cast<std::size_t>(current)]; }
    // The run's records as they come; the last one's symbols are the tally's.
    RunTally tally{MAX_FITNESS};
    // The last record's chromosome as codes and what evaluation knew of its genes, which the
    // next generation's elite is restored from.
    Elite<FixedSizes> elite;
    // Records written in the current run: generations 0 .. recorded - 1.
    std::int32_t recorded = 0;
    StatusFlags flags{};
    ChromosomeOutputTable outputs{};
    FitnessTable fitness{};
    RelativeFitnessTable relative_fitness{};
    PopulationStatistics statistics;
};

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

// The classic shape for the run loop: sizes known at compile time, the state's fixed arrays and
// an evaluator of the caller's choosing.
template <PopulationEvaluator E>
class FixedShape {
  public:
    FixedShape(ExperimentState& state, E& evaluate) : e_(state), evaluate_(evaluate) {}

    static constexpr std::int32_t run_count() { return RUN_COUNT; }
    static constexpr std::int32_t generation_count() { return GENERATION_COUNT; }
    static constexpr std::int32_t max_fitness() { return MAX_FITNESS; }

    void start_experiment(std::uint32_t seed) {
        e_.random = RandomSource(seed);
        e_.solution_reported = false;
    }
    void clear_populations() { e_.population() = Population{}; }
    void create_population() { gep::create_population(e_.random, e_.population()); }
    void start_run() {
        e_.tally.start_run();
        e_.recorded = 0;
    }
    void restore_elite() {
        Population& population = e_.population();
        gep::restore_elite(FixedSizes{}, e_.elite, e_.tally, population.codes.data(),
                           population.symbols.data(), population.known.data());
    }
    void evaluate(std::int32_t generation) {
        evaluate_(generation, e_.population(), e_.flags, e_.outputs);
    }
    void compute_fitness() {
        gep::compute_fitness(e_.flags, e_.outputs, e_.fitness, e_.statistics);
    }
    std::int32_t best_fitness() const { return e_.statistics.best_fitness; }
    std::int32_t best_index() const { return e_.statistics.best_index; }
    bool& solution_reported() { return e_.solution_reported; }
    const SymbolImage& solution_image() {
        Population& population = e_.population();
        translate_codes(population.codes, population.symbols);
        return population.symbols;
    }
    void compute_statistics() {
        compute_population_statistics(e_.fitness, e_.relative_fitness, e_.statistics);
    }
    double average_fitness() const { return e_.statistics.average_fitness; }
    void record(std::int32_t generation) {
        Population& population = e_.population();
        record_best(
            FixedSizes{}, generation, e_.statistics, population.codes.data(),
            population.symbols.data(), population.known.data(),
            [&population](std::int32_t c) {
                translate_chromosome(population.codes, population.symbols, c);
            },
            e_.elite, e_.tally);
        e_.recorded = generation + 1;
    }
    void breed() {
        Population& population = e_.population();
        const std::int32_t next = 1 - e_.current;
        Population& children = e_.populations[static_cast<std::size_t>(next)];
        breed_codes(population.codes, e_.fitness, e_.statistics, children.codes, e_.random,
                    &population.known, &children.known);
        e_.current = next;
    }
    RunResult result() const { return e_.tally.result(); }

  private:
    ExperimentState& e_;
    E& evaluate_;
};

// One run of the classic shape: generations until the counter reaches GENERATION_COUNT. Returns
// Declined when the front-end ends the experiment at the first solution, Stopped when it asks to
// stop between generations. The evaluator receives the generation number and the population and
// fills the flags and linked outputs.
template <Frontend F, PopulationEvaluator E>
ExperimentOutcome run_generations(ExperimentState& state, F& frontend, E& evaluate) {
    FixedShape<E> shape(state, evaluate);
    return run_generations_of(shape, frontend);
}

// A whole classic experiment for one seed: 100 runs into `results`. After Declined or Stopped, it
// holds only the runs before the current one.
template <Frontend F, PopulationEvaluator E, RunSink S>
ExperimentOutcome run_experiment(std::uint32_t seed, ExperimentState& state, F& frontend,
                                 E& evaluate, S& results) {
    FixedShape<E> shape(state, evaluate);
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
