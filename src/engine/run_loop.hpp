// The run loop every experiment runs, whatever its shape: one place for the algorithm's order and
// for each moment a front-end takes part in, so the shapes cannot drift apart.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>

#include "engine/optional_moments.hpp"
#include "engine/restarts.hpp"
#include "engine/run_result.hpp"

namespace gep {

// What a shape supplies to the loop: its sizes and the steps whose layout depends on them. The
// loop is a template over it, so a shape with sizes known at compile time keeps its unrolled,
// inlined steps (no virtual call, nothing type-erased).
//   start_experiment(seed)     the random source for `seed`, no solution reported yet
//   clear_populations()        empty images for a new run
//   create_population()        a new random population in the current image
//   start_run()                no records yet
//   restore_elite()            chromosome 0 becomes the last record's chromosome, known results
//                              and all
//   evaluate(generation)       flags and linked outputs of the current population
//   compute_fitness()          fitness, best fitness and best index
//   solution_reported()        whether the experiment's first solution was announced (settable)
//   solution_image()           the whole symbol image brought in step, for the first solution
//   compute_statistics()       the average and what selection needs
//   record(generation)         the best chromosome into the run's tally and the elite
//   breed()                    the next generation into the other image, which becomes current
// and may supply
//   stop_when_solved()         whether a run ends after recording its first perfect generation
//   restart_after()            recorded generations without a rise after which the next
//                              population is drawn fresh instead of bred (0: never)
//   restart_keeps_best()       whether the fresh population's chromosome 0 is the last record's
template <typename S>
concept RunShape = requires(S& shape, const S& view, std::uint32_t seed, std::int32_t generation) {
    { view.run_count() } -> std::convertible_to<std::int32_t>;
    { view.generation_count() } -> std::convertible_to<std::int32_t>;
    { view.max_fitness() } -> std::convertible_to<std::int32_t>;
    shape.start_experiment(seed);
    shape.clear_populations();
    shape.create_population();
    shape.start_run();
    shape.restore_elite();
    shape.evaluate(generation);
    shape.compute_fitness();
    { view.best_fitness() } -> std::convertible_to<std::int32_t>;
    { view.best_index() } -> std::convertible_to<std::int32_t>;
    { shape.solution_reported() } -> std::same_as<bool&>;
    { shape.solution_image() } -> std::convertible_to<std::span<const char>>;
    shape.compute_statistics();
    { view.average_fitness() } -> std::convertible_to<double>;
    shape.record(generation);
    shape.breed();
    { view.result() } -> std::convertible_to<RunResult>;
};

// A shape may end a run at its first perfect generation; one that cannot say so never does.
template <typename S>
bool stops_when_solved(const S& shape) {
    if constexpr (requires {
                      { shape.stop_when_solved() } -> std::convertible_to<bool>;
                  })
        return shape.stop_when_solved();
    else
        return false;
}

// A front-end is told before every population is drawn.
template <RunShape S, typename F>
void create_population_for(S& shape, F& frontend) {
    frontend.creating_population();
    shape.create_population();
}

// One run: generations until the counter reaches the shape's generation count. Returns Declined
// when the front-end ends the experiment at the first solution, Stopped when it asks to stop
// between generations.
template <RunShape S, typename F>
ExperimentOutcome run_generations_of(S& shape, F& frontend) {
    shape.start_run();
    const std::int32_t generations = shape.generation_count();
    RestartWatch restarts(restarts_after(shape));
    restarts.start();
    const bool keeps_best = restart_keeps_best(shape);
    // The current population was drawn fresh by a restart and has not yet scored.
    bool fresh = false;
    std::int32_t generation = 0;
    while (generation < generations) {
        if (stop_requested(frontend)) return ExperimentOutcome::Stopped;
        if (generation >= 1 && (!fresh || keeps_best)) shape.restore_elite();
        shape.evaluate(generation);
        shape.compute_fitness();
        if (shape.best_fitness() == shape.max_fitness() && !shape.solution_reported()) {
            shape.solution_reported() = true;
            if (!frontend.first_solution(std::span<const char>(shape.solution_image()),
                                         shape.best_index()))
                return ExperimentOutcome::Declined;
        }
        shape.compute_statistics();
        if (shape.average_fitness() > 0.0) {
            shape.record(generation);
            notify_generation_recorded(frontend, generation, shape.best_fitness(),
                                       shape.average_fitness());
            // Solved: the next run starts at once, without breeding a generation no one reads.
            if (shape.best_fitness() == shape.max_fitness() && stops_when_solved(shape)) break;
            fresh = restarts.due(shape.best_fitness());
            if (fresh)
                create_population_for(shape, frontend);
            else
                shape.breed();
            ++generation;
        } else if (generation > 0 && !fresh) {
            // A later generation that scored nothing ends the run where it is.
            frontend.run_abandoned();
            generation = generations;
        } else {
            // Generation 0, or a restart's population, that scored nothing is drawn again.
            create_population_for(shape, frontend);
        }
    }
    return ExperimentOutcome::Completed;
}

// A whole experiment for one seed, run by run into `results`. After Declined or Stopped, it
// holds only the runs before the current one.
template <RunShape S, typename F, RunSink R>
ExperimentOutcome run_experiment_of(std::uint32_t seed, S& shape, F& frontend, R& results) {
    shape.start_experiment(seed);
    results.clear();
    const std::int32_t runs = shape.run_count();
    for (std::int32_t run = 0; run < runs; ++run) {
        frontend.run_started(run);
        shape.clear_populations();
        create_population_for(shape, frontend);
        const ExperimentOutcome outcome = run_generations_of(shape, frontend);
        if (outcome != ExperimentOutcome::Completed) return outcome;
        results.push_back(shape.result());
    }
    return ExperimentOutcome::Completed;
}

}  // namespace gep
