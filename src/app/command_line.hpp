// Command lines of the programs: their options, and the checks that keep bad usage harmless.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>

namespace gep {

// A seed as the command line gives it: decimal digits only, 0 to 4294967295.
std::optional<std::uint32_t> parse_seed(std::string_view text);

// Parses the command line of `program` (its name, which also heads the version line). Returns
// the exit status to end with at once: 0 after --help or --version (written to out), EXIT_USAGE
// after one line on err. `check` runs after parsing and may throw a CLI::ParseError of its own.
std::optional<int> parse_or_exit(
    CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
    const std::function<void()>& check = [] {});

struct GepOptions {
    std::optional<std::uint32_t> seed;  // empty: the clock's second
};

// The options of `gep`, or the exit status to end with at once: 0 after --help or --version
// (written to out), EXIT_USAGE after one line on err.
std::variant<GepOptions, int> parse_gep_arguments(int argc, const char* const* argv,
                                                  std::ostream& out, std::ostream& err);

// The whole `gep` program, from its arguments to its exit status.
int gep_main(int argc, const char* const* argv);

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed, so no file
// the program opens can take their place. Returns false when standard output was closed.
bool reserve_standard_streams();

}  // namespace gep
