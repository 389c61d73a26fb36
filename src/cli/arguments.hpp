// What both programs' command lines share: parsing with help, version and the one-line usage
// error.
//
// The room of argument parsing: the only one that links CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "system/exit_status.hpp"

#ifndef GEP_VERSION
#define GEP_VERSION "unknown"
#endif

namespace gep {

// `text` on `out`: EXIT_COMPLETED when it got there, else EXIT_OUTPUT_LOST after one line on `err`.
inline int write_or_refuse(const std::string& program, const std::string& text, std::ostream& out,
                           std::ostream& err) {
    errno = 0;
    if (out << text << std::flush) return EXIT_COMPLETED;
    const int error = errno;
    err << program << ": cannot write standard output"
        << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << std::endl;
    return EXIT_OUTPUT_LOST;
}

// For an option that names a file: an empty name is a slip of the shell (an unset variable),
// refused as usage rather than looked up.
inline CLI::Validator file_name_needed() {
    return CLI::Validator(
        [](std::string& name) { return name.empty() ? "a file name is needed" : ""; }, "", "file");
}

// Parses the command line of `program` (its name, which also heads the version line). Returns
// the exit status to end with at once: 0 after --help or --version (written to out;
// EXIT_OUTPUT_LOST when that fails), EXIT_USAGE after one line on err. `check` runs after parsing
// and may throw a CLI::ParseError of its own.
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
        return write_or_refuse(program, app.help(), out, err);
    } catch (const CLI::CallForVersion& version) {
        return write_or_refuse(program, std::string(version.what()) + "\n", out, err);
    } catch (const CLI::ParseError& error) {
        err << program << ": " << error.what() << " (see " << program << " --help)" << std::endl;
        return EXIT_USAGE;
    }
    return std::nullopt;
}

}  // namespace gep
