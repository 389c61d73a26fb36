#include "study_cli/common_options.hpp"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>

#include "study/study_range.hpp"
#include "system/decimal.hpp"

namespace gep {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

namespace {

extern "C" void request_stop(int) {
    stop_requested.store(true);
}

// --tool-timeout: decimal seconds, 0 for no limit; more than ten days is surely a typing slip.
std::string validate_seconds(std::string& text) {
    double seconds = -1.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc() && end == text.data() + text.size() && seconds >= 0.0 &&
        seconds <= 864000.0)
        return {};
    return "'" + text + "' is not a number of seconds from 0 (no limit) to 864000";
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

std::string validate_range(std::string& text) {
    return parse_seed_range(text) ? std::string()
                                  : "'" + text +
                                        "' is not FIRST:COUNT with COUNT at least 1 and "
                                        "the last seed at most 4294967295";
}

void add_tool_timeout(CLI::App& command, double& seconds) {
    command
        .add_option("--tool-timeout", seconds,
                    "longest a drawing tool may run (default: 60 for gnuplot, 30 per tree "
                    "for dot; 0: no limit)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(validate_seconds, "", "seconds"));
}

ToolLimits tool_limits(double tool_timeout, std::chrono::milliseconds own) {
    ToolLimits limits{own, &stop_requested};
    if (tool_timeout >= 0.0)
        limits.time_limit = std::chrono::milliseconds(std::llround(std::ceil(tool_timeout * 1000)));
    return limits;
}

CLI::Validator jobs_validator() {
    return CLI::Validator(
        [](std::string& text) {
            const auto jobs = parse_decimal_u32(text);
            if (!jobs) return "'" + text + "' is not a whole number";
            return *jobs >= 1 && *jobs <= 4096 ? std::string() : "'" + text + "' is not 1 to 4096";
        },
        "", "jobs");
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
