/*
 * Registers the dynamics-plot subcommand and carries it out: a CSV written with --dynamics is read
 * into a DynamicsSummary, and gnuplot draws it as an SVG from a script made from that summary.
 * run() installs the stop handlers and builds the tool limits, which carry the stop flag and the
 * plot time limit or --tool-timeout. dynamics_plot_command does the work and returns an exit
 * status; it takes the error stream as a parameter.
 */
#include "study_cli/dynamics_plot_command.hpp"

#include <array>
#include <iostream>
#include <sstream>

#include "analysis/dynamics.hpp"
#include "analysis/plot.hpp"
#include "study_cli/common_options.hpp"
#include "study_cli/option_checks.hpp"
#include "system/exit_status.hpp"
#include "system/input_file.hpp"
#include "system/output_file.hpp"

namespace gep {

DynamicsPlotCommand::DynamicsPlotCommand(CLI::App& app, StudyCommand& study_options)
    : study(study_options),
      command(app.add_subcommand("dynamics-plot", "the dynamics of a study's runs as an SVG")) {
    command->footer(
        "The file is one a study wrote with --dynamics (or a sweep into DIR/dynamics/).");
    command->add_option("file", file, "a --dynamics CSV")->required()->type_name("FILE.csv");
    command->add_option("--plot", svg_path, "the SVG")->required()->type_name("FILE.svg");
    add_tool_timeout(*command, study_options.tool_timeout);
}

int DynamicsPlotCommand::run() const {
    // Installed before any tool runs, so SIGINT and SIGTERM from here on only set the flag that
    // the limits hand to the tool runner.
    install_stop_handlers();
    return dynamics_plot_command(file, svg_path, tool_limits(study.tool_timeout, PLOT_TIME_LIMIT),
                                 std::cerr);
}

int dynamics_plot_command(const std::string& file, const std::string& plot_path,
                          const ToolLimits& limits, std::ostream& err) {
    const std::array<NamedFile, 1> inputs{NamedFile{"the input", file}};
    const std::array<NamedOutput, 1> outputs{NamedOutput{"--plot", plot_path}};
    // A nonzero result is the exit status to end with; check_outputs has then written the reason
    // on `err`.
    if (const int refused = check_outputs(PROGRAM, inputs, outputs, err)) return refused;
    InputFile input;
    if (!input.open(file)) {
        err << PROGRAM << ": " << file << " " << input.reason() << "." << std::endl;
        return EXIT_BAD_DATA;
    }
    DynamicsSummary summary;
    std::ostringstream refused;
    // The reader's complaints go into `refused` first, so they can be dropped in favour of a disk
    // fault.
    if (!read_dynamics(input.stream(), file, summary, refused)) {
        // A fault of the disk is told as such, not as the data it cut short.
        if (!input.reason().empty())
            err << PROGRAM << ": " << file << " " << input.reason() << "." << std::endl;
        else
            err << refused.str();
        return EXIT_BAD_DATA;
    }
    const std::string title =
        "dynamics of " + std::to_string(summary.runs) + " runs (" + file + ")";
    const std::array<std::string, 1> command{"gnuplot"};
    // The outcome, including a timeout or stop, becomes the exit status and message through
    // report_tool_result.
    const ToolResult drawn =
        run_tool(command, dynamics_plot_script(summary, title), plot_path, limits);
    return report_tool_result(drawn, "gnuplot", "gnuplot-nox", plot_path, err);
}

}  // namespace gep
