#include "engine/experiment_runner.hpp"

namespace gep {

ExperimentRunner::ExperimentRunner(const Experiment& experiment) {
    if (experiment == CLASSIC_EXPERIMENT) {
        classic_ = std::make_unique<Engine>();
    } else {
        general_ = std::make_unique<GeneralEngine>(experiment);
    }
}

}  // namespace gep
