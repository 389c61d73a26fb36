/*
 * Parses gep's command line, keeps the three standard descriptors occupied and starts one console
 * experiment. gep_main first reserves descriptors 0 to 2, then calls parse_gep_arguments, which
 * relies on parse_or_exit for help, version and usage errors. It then takes the given seed or the
 * clock's. parse_seed serves both as the option's validator and as the converter once parsing has
 * succeeded.
 */
#include "app/command_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <iostream>
#include <string>

#include "app/console_frontend.hpp"
#include "app/exit_status.hpp"

#ifndef GEP_VERSION
// Builds without GEP_VERSION still print a version line, reading "unknown".
#define GEP_VERSION "unknown"
#endif

namespace gep {

std::optional<std::uint32_t> parse_seed(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Checking each character first rejects signs, spaces and any non-digit before from_chars;
    // leading zeros pass, so "007" reads as 7.
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A digit string too big for 32 bits, such as 4294967296, makes from_chars report out of range
    // and gives no seed.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

const char* const GEP_FOOTER =
    R"(Without --seed the seed is the clock's second at start-up. The program asks for the name of a
report file, appends the experiment to it, and asks once whether to go on after the first
perfect solution.

Exit status:
  0   the experiment ran to its success rate
  1   declined at the question
  2   the report file or standard output refused a write
  64  bad usage

Example, repeating one experiment exactly:
  printf 'report.txt y\n' | gep --seed 12345
)";

}  // namespace

std::optional<int> parse_or_exit(CLI::App& app, int argc, const char* const* argv,
                                 std::ostream& out, std::ostream& err,
                                 const std::function<void()>& check) {
    const std::string program = app.get_name();
    // The version flag is added here, before parsing, so --version works for every program passed
    // in.
    app.set_version_flag("--version", program + " " GEP_VERSION);
    try {
        app.parse(argc, argv);
        // check runs inside the try, so its own ParseError gets the same one-line message and
        // EXIT_USAGE.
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
    // Empty means parsing succeeded and the caller carries on.
    return std::nullopt;
}

std::variant<GepOptions, int> parse_gep_arguments(int argc, const char* const* argv,
                                                  std::ostream& out, std::ostream& err) {
    CLI::App app{"Runs one symbolic-regression experiment with gene expression programming.",
                 "gep"};
    app.footer(GEP_FOOTER);
    std::string seed_text;
    auto* seed_option =
        app.add_option("--seed", seed_text, "seed of the experiment, 0 to 4294967295")
            ->type_name("N")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // A CLI11 validator returns an empty string for accepted text and the message
                    // otherwise.
                    return parse_seed(text) ? std::string()
                                            : "'" + text +
                                                  "' is not a whole number from 0 to "
                                                  "4294967295";
                },
                "", "seed"));
    if (const auto status = parse_or_exit(app, argc, argv, out, err)) return *status;
    GepOptions options;
    // The text already passed the validator, so this parse succeeds; count() tells a given seed,
    // even 0, from an absent one.
    if (seed_option->count() > 0) options.seed = parse_seed(seed_text);
    return options;
}

bool reserve_standard_streams() {
    bool output_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a descriptor that fcntl reports closed with EBADF is reopened; an open one, or a
        // failure for another reason, is left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Standard output's closure is remembered, because the reopened descriptor would otherwise
        // hide it.
        if (fd == STDOUT_FILENO) output_open = false;
        // open() takes the lowest free descriptor, which is this one.
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) break;
    }
    return output_open;
}

int gep_main(int argc, const char* const* argv) {
    const bool output_open = reserve_standard_streams();
    const auto parsed = parse_gep_arguments(argc, argv, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const GepOptions& options = std::get<GepOptions>(parsed);
    // Failing cout makes writes to a stdout closed at start register as lost instead of vanishing
    // into /dev/null; it is set after parsing.
    if (!output_open) std::cout.setstate(std::ios::badbit);
    // The clock's second is the default seed: one second, one experiment.
    const std::uint32_t seed =
        options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    return run_console_experiment(seed, std::cin, std::cout, std::cerr);
}

}  // namespace gep
