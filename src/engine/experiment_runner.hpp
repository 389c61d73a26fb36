// Where programs run an experiment: the form sizes_form (genome/plan.hpp) gives it picks the
// engine's parts once, the classic experiment on the compiled ones (sizes, gene table and cases
// known when compiled), any other on the run-time ones that read its plan. gep and gep-study both
// run experiments through it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.hpp"
#include "engine/run_result.hpp"
#include "experiment/experiment.hpp"

namespace gep {

// Made once per worker: the engine it holds keeps its tables for every experiment it runs.
class ExperimentRunner {
  public:
    explicit ExperimentRunner(const Experiment& experiment);

    // One experiment for `seed`: the experiment's runs into `results`, the front-end told at
    // the engine's moments. After Declined or Stopped, only the runs before the current one
    // hold results.
    template <typename F, RunSink S>
    ExperimentOutcome run(std::uint32_t seed, F& frontend, S& results) {
        if (fixed_) return fixed_->run(seed, frontend, results);
        return run_time_->run(seed, frontend, results);
    }

  private:
    std::unique_ptr<FixedEngine> fixed_;
    std::unique_ptr<RunTimeEngine> run_time_;
};

}  // namespace gep
