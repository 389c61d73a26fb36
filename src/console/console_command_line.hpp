// The command line of `gep`.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace gep {

struct GepOptions {
    std::optional<std::uint32_t> seed;  // empty: the clock's second
    std::optional<std::string> experiment_file;
    std::vector<std::string> settings;  // --set KEY=VALUE, in order
    bool print_experiment = false;
};

// The options of `gep`, or the exit status to end with at once: 0 after --help or --version
// (written to out), EXIT_USAGE after one line on err.
std::variant<GepOptions, int> parse_gep_arguments(int argc, const char* const* argv,
                                                  std::ostream& out, std::ostream& err);

// The whole `gep` program, from its arguments to its exit status.
int gep_main(int argc, const char* const* argv);

}  // namespace gep
