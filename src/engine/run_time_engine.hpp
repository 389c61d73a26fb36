// The engine for any experiment: the run loop over its plan, with the result cache as evaluator
// and the breeder in the form of sizes the plan chooses. Front-ends take part at the same
// moments as in the fixed engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "breeding/breeder.hpp"
#include "engine/elite.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_loop.hpp"
#include "engine/run_result.hpp"
#include "evaluation/fitness.hpp"
#include "evaluation/result_cache.hpp"
#include "experiment/experiment.hpp"
#include "genome/plan.hpp"
#include "genome/population.hpp"
#include "random/random_source.hpp"

namespace gep {

// The shape of an experiment read at run time, for the run loop: sizes from the experiment,
// byte codes, the evaluator's result cache.
class RunTimeShape {
  public:
    RunTimeShape(const Experiment& experiment, bool remember);
    // The evaluator and the breeder refer to the shape's own plan.
    RunTimeShape(const RunTimeShape&) = delete;
    RunTimeShape& operator=(const RunTimeShape&) = delete;

    const Experiment& experiment() const { return plan_.experiment(); }

    std::int32_t run_count() const { return plan_.runs; }
    std::int32_t generation_count() const { return plan_.generations; }
    std::int32_t max_fitness() const { return plan_.max_fitness; }
    bool stop_when_solved() const { return plan_.stop_when_solved; }

    void start_experiment(std::uint32_t seed) {
        random_ = RandomSource(seed);
        solution_reported_ = false;
    }
    void clear_populations();
    void create_population() {
        create_run_time_population(plan_, breed_.sizes(), random_, current());
    }
    void start_run() { tally_.start_run(); }
    void restore_elite();
    void evaluate(std::int32_t) {
        RunTimePopulation& population = current();
        evaluate_(population.codes, population.known, flags_, outputs_);
    }
    void compute_fitness() {
        compute_plan_fitness(plan_, breed_.sizes(), flags_, outputs_, fitness_, relative_,
                             statistics_, kernels_);
    }
    std::int32_t best_fitness() const { return statistics_.best_fitness; }
    std::int32_t best_index() const { return statistics_.best_index; }
    bool& solution_reported() { return solution_reported_; }
    std::span<const char> solution_image() {
        RunTimePopulation& population = current();
        translate_run_time_codes(plan_, population.codes, population.symbols);
        return population.symbols;
    }
    // The fitness computes the statistics with it.
    void compute_statistics() {}
    double average_fitness() const { return statistics_.average_fitness; }
    void record(std::int32_t generation);
    void breed();
    RunResult result() const { return tally_.result(); }

    // The population the next step works on, for tests that look between steps.
    const RunTimePopulation& population() const { return populations_[current_]; }

  private:
    RunTimePopulation& current() { return populations_[current_]; }

    const EnginePlan plan_;
    Kernels kernels_ = chosen_kernels();
    ResultCache evaluate_;
    Breeder breed_;
    RandomSource random_{0};
    bool solution_reported_ = false;
    RunTimePopulation populations_[2];
    std::size_t current_ = 0;
    RunTally tally_{static_cast<double>(plan_.max_fitness)};
    std::vector<char> flags_;
    std::vector<double> outputs_;
    std::vector<std::int32_t> fitness_;
    std::vector<double> relative_;
    PopulationStatistics statistics_;
    // The last record's chromosome, which the next generation's elite is restored from.
    Elite<RunTimeSizes> elite_;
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
