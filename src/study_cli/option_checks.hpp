// The checks of gep-study's options that several commands share. Inline, as CLI11 itself: only
// the commands' files, which include it anyway, compile them.
#pragma once

#include <charconv>
#include <string>

#include "cli/arguments.hpp"
#include "study/study_range.hpp"
#include "system/decimal.hpp"

namespace gep {

// --tool-timeout: decimal seconds, 0 for no limit; more than ten days is surely a typing slip.
inline std::string validate_seconds(std::string& text) {
    double seconds = -1.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc() && end == text.data() + text.size() && seconds >= 0.0 &&
        seconds <= 864000.0)
        return {};
    return "'" + text + "' is not a number of seconds from 0 (no limit) to 864000";
}

// FIRST:COUNT, for --seeds and --expect.
inline std::string validate_range(std::string& text) {
    return parse_seed_range(text) ? std::string()
                                  : "'" + text +
                                        "' is not FIRST:COUNT with COUNT at least 1 and "
                                        "the last seed at most 4294967295";
}

// One limit for every run of a drawing tool, given on the program or on a subcommand.
inline void add_tool_timeout(CLI::App& command, double& seconds) {
    command
        .add_option("--tool-timeout", seconds,
                    "longest a drawing tool may run (default: 60 for gnuplot, 30 per tree "
                    "for dot; 0: no limit)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(validate_seconds, "", "seconds"));
}

// --jobs: 1 to 4096.
inline CLI::Validator jobs_validator() {
    return CLI::Validator(
        [](std::string& text) {
            const auto jobs = parse_decimal_u32(text);
            if (!jobs) return "'" + text + "' is not a whole number";
            return *jobs >= 1 && *jobs <= 4096 ? std::string() : "'" + text + "' is not 1 to 4096";
        },
        "", "jobs");
}

}  // namespace gep
