// The experiment as a program's --experiment and --set give it: loaded, a refusal told on
// standard error with its exit status, the warnings, and the files it reads named as the
// programs name their inputs.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/experiment_file.hpp"
#include "system/output_file.hpp"

namespace gep {

// The exit status a fault ends a program with: EXIT_USAGE, EXIT_BAD_DATA, or EXIT_COMPLETED for
// none.
int fault_status(ExperimentFault fault);

// The files the experiment was read from: {"--experiment", FILE}, then {"the cases_file", PATH}.
std::vector<NamedFile> experiment_inputs(const std::optional<std::string>& file,
                                         const LoadedExperiment& loaded);

struct ProgramExperiment {
    LoadedExperiment loaded;
    int status = 0;  // EXIT_COMPLETED, or the status to end with, the refusal told
    std::vector<NamedFile> inputs;
};

// load_experiment(), a refusal told on `err` as "PROGRAM: why".
ProgramExperiment load_program_experiment(std::string_view program,
                                          const std::optional<std::string>& file,
                                          std::span<const std::string> settings, std::ostream& err);

// Each warning of the experiment on `err` as "PROGRAM: warning: WHY".
void print_warnings(std::string_view program, const Experiment& experiment, std::ostream& err);

}  // namespace gep
