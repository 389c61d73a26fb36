#include "study_cli/common_options.hpp"

#include <unistd.h>

#include <cmath>
#include <csignal>

namespace gep {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

namespace {

extern "C" void request_stop(int) {
    stop_requested.store(true);
}

}  // namespace

// From here on SIGINT and SIGTERM only set the flag: the runs and the drawing tools watch it, end
// cleanly and leave no torn file or stray process. Until then their default action ends the
// program, which has nothing to clean up yet.
void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

ToolLimits tool_limits(double tool_timeout, std::chrono::milliseconds own) {
    ToolLimits limits{own, &stop_requested};
    if (tool_timeout >= 0.0)
        limits.time_limit = std::chrono::milliseconds(std::llround(std::ceil(tool_timeout * 1000)));
    return limits;
}

bool progress_shown(bool quiet) {
    return !quiet && isatty(STDERR_FILENO) == 1;
}

std::vector<NamedOutput> summary_outputs(const SummaryOutputs& outputs) {
    std::vector<NamedOutput> named;
    if (outputs.json_path) named.push_back({"--summary", *outputs.json_path});
    if (outputs.plot_path) named.push_back({"--plot", *outputs.plot_path});
    return named;
}

}  // namespace gep
