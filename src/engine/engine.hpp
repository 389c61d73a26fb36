// The experiment as a headless engine: runs, generations and their results, no console or file.
//
// The room of the run loop: it owns an experiment's state, calls the evaluator and breeding in
// their fixed order, and tells a front-end about the moments it may take part in. Programs reach
// it through ExperimentRunner, which chooses it for the classic experiment.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

#include "breeding/breeding.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_result.hpp"
#include "evaluation/decoding.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/gene_table.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"
#include "random/random_source.hpp"

namespace gep {

// The best chromosome of the last recorded generation as codes, with what evaluation knew of its
// genes.
struct EliteRecord {
    std::array<SymbolCode, CHROMOSOME_LENGTH> codes{};
    std::array<std::int32_t, GENES_PER_CHROMOSOME> known{};
};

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
    EliteRecord elite;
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

// Chromosome 0 of both images becomes the best chromosome of the previous generation.
void restore_elite(const EliteRecord& elite, const RunTally& tally, Population& population);

// Records the best chromosome, bringing its row of the symbol image in step first.
void record_generation(std::int32_t generation, const PopulationStatistics& statistics,
                       Population& population, EliteRecord& elite, RunTally& tally);

template <Frontend F>
void create_population_for(ExperimentState& state, F& frontend) {
    frontend.creating_population();
    create_population(state.random, state.population());
}

// One run: generations until the counter reaches GENERATION_COUNT. Returns Declined when the
// front-end ends the experiment at the first solution, Stopped when it asks to stop between
// generations. The evaluator receives the generation number and the population and fills the
// flags and linked outputs.
template <Frontend F, PopulationEvaluator E>
ExperimentOutcome run_generations(ExperimentState& state, F& frontend, E& evaluate) {
    ExperimentState& e = state;
    e.tally.start_run();
    e.recorded = 0;
    std::int32_t generation = 0;
    while (generation < GENERATION_COUNT) {
        if (stop_requested(frontend)) return ExperimentOutcome::Stopped;
        Population& population = e.population();
        if (generation >= 1) restore_elite(e.elite, e.tally, population);
        evaluate(generation, population, e.flags, e.outputs);
        compute_fitness(e.flags, e.outputs, e.fitness, e.statistics);
        if (e.statistics.best_fitness == MAX_FITNESS && !e.solution_reported) {
            e.solution_reported = true;
            translate_codes(population.codes, population.symbols);
            if (!frontend.first_solution(population.symbols, e.statistics.best_index))
                return ExperimentOutcome::Declined;
        }
        compute_population_statistics(e.fitness, e.relative_fitness, e.statistics);
        if (e.statistics.average_fitness > 0.0) {
            record_generation(generation, e.statistics, population, e.elite, e.tally);
            e.recorded = generation + 1;
            notify_generation_recorded(frontend, generation, e.statistics.best_fitness,
                                       e.statistics.average_fitness);
            const std::int32_t next = 1 - e.current;
            Population& children = e.populations[static_cast<std::size_t>(next)];
            breed_codes(population.codes, e.fitness, e.statistics, children.codes, e.random,
                        &population.known, &children.known);
            e.current = next;
            ++generation;
        } else if (generation > 0) {
            frontend.run_abandoned();
            generation = GENERATION_COUNT;
        } else {
            create_population_for(e, frontend);
        }
    }
    return ExperimentOutcome::Completed;
}

// A whole experiment for one seed: 100 runs into `results`. After Declined or Stopped, it holds
// only the runs before the current one.
template <Frontend F, PopulationEvaluator E, RunSink S>
ExperimentOutcome run_experiment(std::uint32_t seed, ExperimentState& state, F& frontend,
                                 E& evaluate, S& results) {
    state.random = RandomSource(seed);
    state.solution_reported = false;
    results.clear();
    for (std::int32_t run = 0; run < RUN_COUNT; ++run) {
        frontend.run_started(run);
        state.population() = Population{};
        create_population_for(state, frontend);
        const ExperimentOutcome outcome = run_generations(state, frontend, evaluate);
        if (outcome != ExperimentOutcome::Completed) return outcome;
        results.push_back(state.tally.result());
    }
    return ExperimentOutcome::Completed;
}

// A worker's engine: its tables are made once and serve every experiment it runs.
class Engine {
  public:
    Engine() : state_(std::make_unique<ExperimentState>()) {}

    template <Frontend F, RunSink S>
    ExperimentOutcome run(std::uint32_t seed, F& frontend, S& results) {
        return run_experiment(seed, *state_, frontend, evaluate_, results);
    }

    // The experiment with no front-end: answered y, nothing shown, every run's result kept.
    // Compiled once, in the engine's own file.
    void run(std::uint32_t seed, ExperimentResults& results);

  private:
    std::unique_ptr<ExperimentState> state_;
    TableEvaluator evaluate_;
};

}  // namespace gep
