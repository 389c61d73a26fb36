// The engine for any experiment: the one shape over its plan, with the result cache as evaluator
// and the breeder in the form of sizes the plan chooses. Front-ends take part at the same
// moments as in the fixed engine.
#pragma once

#include <cstdint>
#include <span>

#include "breeding/breeder.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_loop.hpp"
#include "engine/run_result.hpp"
#include "engine/shape.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/result_cache.hpp"
#include "experiment/experiment.hpp"
#include "genome/plan.hpp"
#include "genome/population.hpp"

namespace gep {

using RunTimeState = EngineState<RunTimeSizes>;

// The run-time form's parts of the shape: the plan, the result cache, the breeder and the
// fitness of the plan's cases.
class RunTimeParts {
  public:
    RunTimeParts(const Experiment& experiment, bool remember);
    // The evaluator and the breeder refer to the parts' own plan.
    RunTimeParts(const RunTimeParts&) = delete;
    RunTimeParts& operator=(const RunTimeParts&) = delete;

    const EnginePlan& plan() const { return plan_; }
    const RunTimeSizes& sizes() const { return breed_.sizes(); }

    std::int32_t run_count() const { return plan_.runs; }
    std::int32_t generation_count() const { return plan_.generations; }
    std::int32_t max_fitness() const { return plan_.max_fitness; }
    bool stop_when_solved() const { return plan_.stop_when_solved; }

    // The state's tables of the plan's sizes and a tally of its best fitness.
    void size_state(RunTimeState& e) const;
    void clear_populations(RunTimeState& e) const {
        for (RunTimePopulation& population : e.populations)
            clear_run_time_population(plan_, population);
    }
    void create_population(RunTimeState& e) const {
        create_run_time_population(plan_, breed_.sizes(), e.random, e.population());
    }
    void evaluate(std::int32_t, RunTimeState& e) {
        RunTimePopulation& population = e.population();
        evaluate_(population.codes, population.known, e.flags, e.outputs);
    }
    void compute_fitness(RunTimeState& e) const {
        compute_plan_fitness(plan_, breed_.sizes(), e.flags, e.outputs, e.fitness,
                             e.relative_fitness, e.statistics, kernels_);
    }
    // The fitness computes the statistics with it.
    static void compute_statistics(RunTimeState&) {}
    std::span<const char> translate(RunTimePopulation& population) const {
        translate_run_time_codes(plan_, population.codes, population.symbols);
        return population.symbols;
    }
    void translate_row(RunTimePopulation& population, std::int32_t c) const;
    void breed(RunTimeState& e, RunTimePopulation& children) {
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

// What the run-time shape owns, made before the shape that refers to it.
struct RunTimeWorkspace {
    RunTimeWorkspace(const Experiment& experiment, bool remember) : parts(experiment, remember) {
        parts.size_state(state);
    }
    RunTimeParts parts;
    RunTimeState state;
};

// The shape of an experiment read at run time, for the run loop.
class RunTimeShape : private RunTimeWorkspace, public Shape<RunTimeSizes, RunTimeParts> {
  public:
    RunTimeShape(const Experiment& experiment, bool remember)
        : RunTimeWorkspace(experiment, remember),
          Shape<RunTimeSizes, RunTimeParts>(parts.sizes(), state, parts) {}
    RunTimeShape(const RunTimeShape&) = delete;
    RunTimeShape& operator=(const RunTimeShape&) = delete;

    const Experiment& experiment() const { return parts.plan().experiment(); }
};

class RunTimeEngine {
  public:
    // `remember` false evaluates every gene literally each time: the reference to test against.
    explicit RunTimeEngine(const Experiment& experiment, bool remember = true)
        : shape_(experiment, remember) {}

    const Experiment& experiment() const { return shape_.experiment(); }

    // One experiment for `seed`: R runs into `results`. After Declined or Stopped, only the runs
    // before the current one hold results.
    template <typename F, RunSink S>
    ExperimentOutcome run(std::uint32_t seed, F& frontend, S& results) {
        return run_experiment_of(seed, shape_, frontend, results);
    }

  private:
    RunTimeShape shape_;
};

}  // namespace gep
