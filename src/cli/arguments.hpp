// What both programs' command lines share: parsing with help, version and the one-line usage
// error.
//
// The room of argument parsing: the only one that links CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "system/exit_status.hpp"

#ifndef GEP_VERSION
#define GEP_VERSION "unknown"
#endif

namespace gep {

// Parses the command line of `program` (its name, which also heads the version line). Returns
// the exit status to end with at once: 0 after --help or --version (written to out), EXIT_USAGE
// after one line on err. `check` runs after parsing and may throw a CLI::ParseError of its own.
// Inline: CLI11 is all headers, and each file that includes it costs seconds to compile.
inline std::optional<int> parse_or_exit(
    CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
    const std::function<void()>& check = [] {}) {
    const std::string program = app.get_name();
    app.set_version_flag("--version", program + " " GEP_VERSION);
    try {
        app.parse(argc, argv);
        check();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return EXIT_COMPLETED;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return EXIT_COMPLETED;
    } catch (const CLI::ParseError& error) {
        err << program << ": " << error.what() << " (see " << program << " --help)" << std::endl;
        return EXIT_USAGE;
    }
    return std::nullopt;
}

}  // namespace gep
