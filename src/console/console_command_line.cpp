/*
 * Builds the command line of gep and runs the whole program from it. parse_gep_arguments turns the
 * arguments into GepOptions, or into a status to end with at once. gep_main then loads the
 * experiment and either prints it as TOML, or checks its memory need and hands the seed, the
 * console streams and the input paths to run_console_experiment. The standard streams are reserved
 * before parsing, but a failed reservation only marks std::cout bad after parsing, so --help and
 * --version still try to write.
 */
#include "console/console_command_line.hpp"

#include <ctime>
#include <iostream>
#include <string>

#include "cli/arguments.hpp"
#include "console/console_frontend.hpp"
#include "engine/memory_estimate.hpp"
#include "experiment/program_experiment.hpp"
#include "experiment/settings.hpp"
#include "system/decimal.hpp"
#include "system/exit_status.hpp"
#include "system/memory.hpp"
#include "system/standard_streams.hpp"

namespace gep {

namespace {

// Printed after the option list in --help.
const char* const GEP_FOOTER =
    R"(Without --seed the seed is the clock's second at start-up. The program asks for the name of a
report file, appends the experiment to it, and asks once whether to go on after the first
perfect solution. Without --experiment and --set it runs the classic experiment.

Exit status:
  0   the experiment ran to its success rate
  1   declined at the question
  2   the report file or standard output refused a write
  64  bad usage (also a --set that is not KEY=VALUE or names an unknown setting)
  65  an experiment file or setting that is refused, or an experiment too large for the
      memory (nothing is written)

Examples, repeating one experiment exactly, and another experiment:
  printf 'report.txt y\n' | gep --seed 12345
  gep --experiment base.toml --set population=100 --print-experiment > bigger.toml
)";

}  // namespace

std::variant<GepOptions, int> parse_gep_arguments(int argc, const char* const* argv,
                                                  std::ostream& out, std::ostream& err) {
    CLI::App app{"Runs one symbolic-regression experiment with gene expression programming.",
                 "gep"};
    app.footer(GEP_FOOTER);
    std::string seed_text;
    // The seed is taken as text and checked here, so an out-of-range value such as 4294967296 is
    // refused as usage with the full range in its message, rather than being wrapped or truncated.
    auto* seed_option =
        app.add_option("--seed", seed_text, "seed of the experiment, 0 to 4294967295")
            ->type_name("N")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // In a CLI11 validator an empty string accepts the value, and any other string
                    // is the error message.
                    return parse_decimal_u32(text) ? std::string()
                                                   : "'" + text +
                                                         "' is not a whole number from 0 to "
                                                         "4294967295";
                },
                "", "seed"));
    GepOptions options;
    auto* experiment_option =
        app.add_option("--experiment", options.experiment_file, "the experiment, a TOML file")
            ->type_name("FILE")
            ->check(file_name_needed());
    // TakeAll keeps every --set in order. allow_extra_args(false) makes each occurrence take
    // exactly one KEY=VALUE word.
    app.add_option("--set", options.settings,
                   "one setting over the experiment's, VALUE in TOML syntax (repeatable; an "
                   "unknown KEY is bad usage, status 64)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--print-experiment", options.print_experiment,
                 "print the effective experiment as a TOML file and end");
    if (const auto status = parse_or_exit(app, argc, argv, out, err)) return *status;
    // Only a given --experiment leaves a file name; otherwise the optional is left empty.
    if (experiment_option->count() == 0) options.experiment_file.reset();
    // Parsing already ran the seed's validator, so the conversion here yields a value. The count
    // tells a given seed from an absent one, and an absent seed falls back to the clock.
    if (seed_option->count() > 0) options.seed = parse_decimal_u32(seed_text);
    return options;
}

int gep_main(int argc, const char* const* argv) {
    const bool output_open = reserve_standard_streams();
    const auto parsed = parse_gep_arguments(argc, argv, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const GepOptions& options = std::get<GepOptions>(parsed);
    // Marking std::cout bad makes later writes fail. For example, --print-experiment then reports
    // "Unable to write" and ends with EXIT_OUTPUT_LOST.
    if (!output_open) std::cout.setstate(std::ios::badbit);
    const ProgramExperiment program =
        load_program_experiment("gep", options.experiment_file, options.settings, std::cerr);
    // A status other than EXIT_COMPLETED from loading ends the program with that status.
    if (program.status != EXIT_COMPLETED) return program.status;
    const LoadedExperiment& loaded = program.loaded;
    if (options.print_experiment) {
        std::cout << experiment_toml(loaded.experiment) << std::flush;
        if (!std::cout) {
            std::cerr << "gep: Unable to write to standard output." << std::endl;
            return EXIT_OUTPUT_LOST;
        }
        return EXIT_COMPLETED;
    }
    // Refused before the report file is opened: an allocation that fails mid-run ends nothing
    // cleanly.
    if (const auto room = memory_room()) {
        // The check is made only when memory_room reports a room. A refusal ends with
        // EXIT_BAD_DATA before any prompt is shown.
        if (const auto refused = memory_refusal(loaded.experiment, 1,
                                                static_cast<double>(room->bytes), room->what)) {
            std::cerr << "gep: " << *refused << std::endl;
            return EXIT_BAD_DATA;
        }
    }
    print_warnings("gep", loaded.experiment, std::cerr);
    // The clock's second is the default seed: one second, one experiment.
    const std::uint32_t seed =
        options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    // Only the paths are passed on, so run_console_program can refuse a report name that would
    // append into one of them.
    InputFiles inputs;
    for (const NamedFile& input : program.inputs)
        inputs.push_back(input.path);
    return run_console_experiment(seed, std::cin, std::cout, std::cerr, loaded.experiment, inputs);
}

}  // namespace gep
