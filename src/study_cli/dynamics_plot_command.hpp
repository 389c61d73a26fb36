// `gep-study dynamics-plot FILE.csv --plot FILE.svg`: the dynamics a study recorded, drawn.
#pragma once

#include <string>

#include "cli/arguments.hpp"
#include "study_cli/study_command.hpp"
#include "system/external_tool.hpp"

namespace gep {

// `dynamics-plot FILE.csv --plot FILE.svg`: the dynamics a study recorded, drawn.
struct DynamicsPlotCommand {
    const StudyCommand& study;
    CLI::App* command;
    std::string file;
    std::string svg_path;

    DynamicsPlotCommand(CLI::App& app, StudyCommand& study_options);

    [[nodiscard]] bool parsed() const { return command->parsed(); }

    [[nodiscard]] int run() const;
};

// The plot of a dynamics file.
int dynamics_plot_command(const std::string& file, const std::string& plot_path,
                          const ToolLimits& limits, std::ostream& err);

}  // namespace gep
