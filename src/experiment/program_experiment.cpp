/*
 * Turns a loaded experiment into what a program needs: an exit status for its fault, one message
 * on standard error when it is refused, and the files it read. load_program_experiment chains
 * these steps, and print_warnings reports each warning of the experiment on its own line.
 */
#include "experiment/program_experiment.hpp"

#include "system/exit_status.hpp"

namespace gep {

int fault_status(ExperimentFault fault) {
    switch (fault) {
        case ExperimentFault::None:
            return EXIT_COMPLETED;
        case ExperimentFault::Usage:
            return EXIT_USAGE;
        case ExperimentFault::BadData:
            // BadData, and any value outside the three named faults, ends with EXIT_BAD_DATA.
            break;
    }
    return EXIT_BAD_DATA;
}

std::vector<NamedFile> experiment_inputs(const std::optional<std::string>& file,
                                         const LoadedExperiment& loaded) {
    std::vector<NamedFile> inputs;
    if (file) inputs.push_back({"--experiment", *file});
    if (loaded.cases_file) inputs.push_back({"the cases_file", *loaded.cases_file});
    if (loaded.test_cases_file) inputs.push_back({"the test_cases_file", *loaded.test_cases_file});
    return inputs;
}

ProgramExperiment load_program_experiment(std::string_view program,
                                          const std::optional<std::string>& file,
                                          std::span<const std::string> settings,
                                          std::ostream& err) {
    ProgramExperiment result{load_experiment(file, settings), EXIT_COMPLETED, {}};
    result.status = fault_status(result.loaded.fault);
    // The inputs are listed only on success. On a refusal they stay empty, and the error, already
    // one line, is printed after the program name.
    if (result.status != EXIT_COMPLETED)
        err << program << ": " << result.loaded.error << std::endl;
    else
        result.inputs = experiment_inputs(file, result.loaded);
    return result;
}

void print_warnings(std::string_view program, const Experiment& experiment, std::ostream& err) {
    for (const std::string& warning : warnings(experiment))
        err << program << ": warning: " << warning << std::endl;
}

}  // namespace gep
