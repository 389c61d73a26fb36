// `gep-study solutions FILE.csv...`: the perfect chromosomes the studies found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "study_cli/study_command.hpp"

namespace gep {

// `solutions FILE.csv...`: the perfect chromosomes the studies found.
struct SolutionsCommand {
    StudyCommand& study;
    CLI::App* command;
    std::vector<std::string> files;
    std::string trees_dir;
    CLI::Option* trees_option = nullptr;
    std::size_t top = 0;
    CLI::Option* top_option = nullptr;
    std::string format = "text";

    SolutionsCommand(CLI::App& app, StudyCommand& study_options);

    [[nodiscard]] bool parsed() const { return command->parsed(); }

    [[nodiscard]] int run() const;
};

}  // namespace gep
