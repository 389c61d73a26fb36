// The run-time form's parts of the one shape (shape.hpp): the plan made once from the experiment,
// the result cache as evaluator and the breeder in the form of sizes the plan chooses.
#pragma once

#include <cstdint>
#include <span>

#include "breeding/breeder.hpp"
#include "engine/shape.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/linear_scaling.hpp"
#include "evaluation/result_cache.hpp"
#include "experiment/experiment.hpp"
#include "genome/plan.hpp"
#include "genome/population.hpp"

namespace gep {

// The run-time form's parts of the shape: the plan, the result cache, the breeder and the
// fitness of the plan's cases.
class RunTimeParts {
  public:
    // `remember` false evaluates every gene literally each time: the reference to test against.
    explicit RunTimeParts(const Experiment& experiment, bool remember = true);
    // The evaluator and the breeder refer to the parts' own plan.
    RunTimeParts(const RunTimeParts&) = delete;
    RunTimeParts& operator=(const RunTimeParts&) = delete;

    const EnginePlan& plan() const { return plan_; }
    const Experiment& experiment() const { return plan_.experiment(); }
    const RunTimeSizes& sizes() const { return breed_.sizes(); }

    std::int32_t run_count() const { return plan_.runs; }
    std::int32_t generation_count() const { return plan_.generations; }
    std::int32_t max_fitness() const { return plan_.max_fitness; }
    bool stop_when_solved() const { return plan_.stop_when_solved; }
    std::int32_t restart_after() const { return plan_.restart_after; }
    bool restart_keeps_best() const { return plan_.restart_keeps_best; }

    // The state's tables of the plan's sizes and a tally of its best fitness.
    void size_state(EngineState<RunTimeSizes>& e) const;
    void clear_populations(EngineState<RunTimeSizes>& e) const {
        for (RunTimePopulation& population : e.populations)
            clear_population(plan_, population);
    }
    void create_population(EngineState<RunTimeSizes>& e) const {
        gep::create_population(plan_, breed_.sizes(), e.random, e.population());
    }
    void evaluate(std::int32_t, EngineState<RunTimeSizes>& e) {
        RunTimePopulation& population = e.population();
        evaluate_(population.codes, population.known, e.flags, e.outputs);
        if (plan_.linear_scaling) scale_population(plan_.targets, e.flags, e.outputs);
    }
    void compute_fitness(EngineState<RunTimeSizes>& e) const {
        gep::compute_fitness(plan_, breed_.sizes(), e.flags, e.outputs, e.fitness,
                             e.relative_fitness, e.statistics, kernels_);
    }
    // The fitness computes the statistics with it.
    static void compute_statistics(EngineState<RunTimeSizes>&) {}
    std::span<const char> translate(RunTimePopulation& population) const {
        translate_codes(plan_, population.codes, population.symbols);
        return population.symbols;
    }
    void translate_row(RunTimePopulation& population, std::int32_t c) const {
        translate_chromosome(plan_, population.codes, population.symbols, c);
    }
    void breed(EngineState<RunTimeSizes>& e, RunTimePopulation& children) {
        RunTimePopulation& population = e.population();
        breed_.breed(population.codes, population.known, e.fitness, e.statistics, children.codes,
                     children.known, e.random);
    }

  private:
    const EnginePlan plan_;
    Kernels kernels_ = chosen_kernels();
    ResultCache evaluate_;
    Breeder breed_;
};

}  // namespace gep
