// The experiment as a headless engine: runs, generations and their results, no console or file.
//
// The room of the run loop: one engine type over either form of sizes owns an experiment's
// state and its form's parts, runs the one shape (shape.hpp) in the loop's fixed order
// (run_loop.hpp), and tells a front-end about the moments it may take part in. Programs reach
// it through ExperimentRunner, which picks the form once.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "engine/compiled_parts.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_loop.hpp"
#include "engine/run_result.hpp"
#include "engine/run_time_parts.hpp"
#include "engine/shape.hpp"
#include "genome/genome.hpp"

namespace gep {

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

struct HeadlessFrontend {
    void run_started(std::int32_t) {}
    void creating_population() {}
    bool first_solution(std::span<const char>, std::int32_t) { return true; }
    void run_abandoned() {}
};

// A worker's engine: its parts (made from the arguments) and its state are made once and serve
// every experiment it runs.
template <class Sizes, class Parts>
class Engine {
  public:
    template <typename... Args>
    explicit Engine(Args&&... args)
        : parts_(std::forward<Args>(args)...), state_(std::make_unique<EngineState<Sizes>>()) {
        parts_.size_state(*state_);
    }
    // The shape refers to the parts and the state.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One experiment for `seed`: its runs into `results`. After Declined or Stopped, only the
    // runs before the current one hold results.
    template <Frontend F, RunSink S>
    ExperimentOutcome run(std::uint32_t seed, F& frontend, S& results) {
        Shape<Sizes, Parts> steps = shape();
        return run_experiment_of(seed, steps, frontend, results);
    }

    // The experiment with no front-end: answered y, nothing shown, every run's result kept.
    // Compiled once, in the engine's own file.
    void run(std::uint32_t seed, SeedResults& results);

    // The steps over this engine's state, for the loop and for tests that go step by step.
    Shape<Sizes, Parts> shape() { return Shape<Sizes, Parts>(parts_.sizes(), *state_, parts_); }
    EngineState<Sizes>& state() { return *state_; }
    const Parts& parts() const { return parts_; }

  private:
    Parts parts_;
    std::unique_ptr<EngineState<Sizes>> state_;
};

template <class Sizes, class Parts>
void Engine<Sizes, Parts>::run(std::uint32_t seed, SeedResults& results) {
    HeadlessFrontend headless;
    run(seed, headless, results);
}

// The classic experiment on its gene table and constant cases, with the caller's evaluator when
// `E` names one.
template <PopulationEvaluator E = TableEvaluator>
using CompiledEngine = Engine<FixedSizes, CompiledParts<E>>;
using FixedEngine = CompiledEngine<>;
// Any experiment, read into its plan.
using RunTimeEngine = Engine<RunTimeSizes, RunTimeParts>;

extern template class Engine<FixedSizes, CompiledParts<TableEvaluator>>;
extern template class Engine<RunTimeSizes, RunTimeParts>;

}  // namespace gep
