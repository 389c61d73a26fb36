// `gep-study summarize FILE.csv...`: the summary of studies run apart, from their files.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "study_cli/study_command.hpp"

namespace gep {

// `summarize FILE.csv...`: the summary of studies run apart, from their files.
struct SummarizeCommand {
    StudyCommand& study;
    CLI::App* command;
    std::vector<std::string> files;
    CLI::Option* json_option = nullptr;
    CLI::Option* plot_option = nullptr;
    std::string expect_text;
    CLI::Option* expect_option = nullptr;

    SummarizeCommand(CLI::App& app, StudyCommand& study_options);

    [[nodiscard]] bool parsed() const { return command->parsed(); }

    [[nodiscard]] int run() const;
};

}  // namespace gep
