// Experiment files read: TOML with flat keys, every key optional, and `--set KEY=VALUE` on top.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"

namespace gep {

enum class ExperimentFault {
    None,
    Usage,    // a --set that is not KEY=VALUE with a TOML value, or names no setting
    BadData,  // a file that cannot be read, a wrong type, a refused setting
};

struct LoadedExperiment {
    Experiment experiment;
    ExperimentFault fault = ExperimentFault::None;
    std::string error;  // one line naming where (file and line, or the --set) and why
    // The file the cases were read from, as the experiment named it, with the experiment
    // file's folder in front; nothing for cases given inline or by default.
    std::optional<std::string> cases_file;
    // The same for the held-out cases (test_cases_file).
    std::optional<std::string> test_cases_file;
};

// The classic experiment, then `file` when given, then each `--set` text in order. A later value
// of a key replaces an earlier one; `cases` and `cases_file` replace each other. A cases_file is
// read relative to the experiment file's folder (to the current folder for a --set). The result
// has passed every refusal rule when `fault` is None.
LoadedExperiment load_experiment(const std::optional<std::string>& file,
                                 std::span<const std::string> settings);

// An experiment from TOML text that experiment_toml() wrote (in another file, say); `where`
// names the text in the error. No cases_file is read.
LoadedExperiment parse_experiment_text(const std::string& text, const std::string& where);

}  // namespace gep
