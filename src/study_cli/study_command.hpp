// gep-study's own command: a study over a seed range, with the options its subcommands share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "study/study.hpp"

namespace gep {

// The program's own options: a study over a seed range. The subcommands that read study files
// share --summary, --plot and --quiet with it; every command shares --jobs and --tool-timeout.
struct StudyCommand {
    std::string range_text;
    StudyOptions options;
    std::string csv_path;
    std::string json_path;
    std::string plot_path;
    bool quiet = false;
    std::string dynamics_path;
    double tool_timeout = -1.0;
    std::optional<std::string> experiment_file;
    std::vector<std::string> settings;
    CLI::Option* seeds_option = nullptr;
    CLI::Option* csv_option = nullptr;
    CLI::Option* json_option = nullptr;
    CLI::Option* plot_option = nullptr;
    CLI::Option* dynamics_option = nullptr;
    CLI::Option* experiment_option = nullptr;
    CLI::Option* set_option = nullptr;

    explicit StudyCommand(CLI::App& app);

    // A subcommand with options of the same names takes them only after its own name.
    void refuse_before_subcommand() const;

    // `summarize` and `solutions` read seeds and experiment from their files.
    void refuse_beside_file_reader() const;

    void check() const;

    int run();
};

}  // namespace gep
