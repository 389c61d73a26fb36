// What the commands of gep-study share once parsed: the stop flag that SIGINT and SIGTERM set,
// the drawing tools' limits, the progress line. (Their options' checks: option_checks.hpp.)
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/summary_output.hpp"
#include "system/external_tool.hpp"
#include "system/output_file.hpp"

namespace gep {

inline constexpr const char* PROGRAM = "gep-study";

// Set by SIGINT and SIGTERM once install_stop_handlers() has run.
extern std::atomic<bool> stop_requested;

// From here on SIGINT and SIGTERM only set stop_requested.
void install_stop_handlers();

// A negative --tool-timeout stands for none given: the tool's own limit holds.
ToolLimits tool_limits(double tool_timeout, std::chrono::milliseconds own);

// A progress line only where someone watches: a redirected standard error gets none.
bool progress_shown(bool quiet);

// The summary's outputs, as the options that name them.
std::vector<NamedOutput> summary_outputs(const SummaryOutputs& outputs);

}  // namespace gep
