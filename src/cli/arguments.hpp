// What both programs' command lines share: parsing with help, version and the one-line usage
// error.
//
// The room of argument parsing: the only one that links CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <ostream>

namespace gep {

// Parses the command line of `program` (its name, which also heads the version line). Returns
// the exit status to end with at once: 0 after --help or --version (written to out), EXIT_USAGE
// after one line on err. `check` runs after parsing and may throw a CLI::ParseError of its own.
std::optional<int> parse_or_exit(
    CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
    const std::function<void()>& check = [] {});

}  // namespace gep
