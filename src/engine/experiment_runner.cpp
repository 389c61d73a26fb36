/*
 * Builds only the engine that the experiment's sizes form calls for; the other pointer stays null,
 * and run() checks it to choose.
 */
#include "engine/experiment_runner.hpp"

namespace gep {

ExperimentRunner::ExperimentRunner(const Experiment& experiment) {
    if (sizes_form(experiment) == SizesForm::Compiled) {
        fixed_ = std::make_unique<FixedEngine>();
    } else {
        run_time_ = std::make_unique<RunTimeEngine>(experiment);
    }
}

}  // namespace gep
