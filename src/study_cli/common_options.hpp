// What the commands of gep-study share: the stop flag that SIGINT and SIGTERM set, the checks of
// their options, and the drawing tools' limits.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/summary_output.hpp"
#include "cli/arguments.hpp"
#include "system/external_tool.hpp"
#include "system/output_file.hpp"

namespace gep {

inline constexpr const char* PROGRAM = "gep-study";

// Set by SIGINT and SIGTERM once install_stop_handlers() has run.
extern std::atomic<bool> stop_requested;

// From here on SIGINT and SIGTERM only set stop_requested.
void install_stop_handlers();

// FIRST:COUNT, for --seeds and --expect.
std::string validate_range(std::string& text);

// One limit for every run of a drawing tool, given on the program or on a subcommand.
void add_tool_timeout(CLI::App& command, double& seconds);

// A negative --tool-timeout stands for none given: the tool's own limit holds.
ToolLimits tool_limits(double tool_timeout, std::chrono::milliseconds own);

// --jobs: 1 to 4096.
CLI::Validator jobs_validator();

// A progress line only where someone watches: a redirected standard error gets none.
bool progress_shown(bool quiet);

// The summary's outputs, as the options that name them.
std::vector<NamedOutput> summary_outputs(const SummaryOutputs& outputs);

}  // namespace gep
