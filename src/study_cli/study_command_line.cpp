#include "study_cli/study_command_line.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/summary_output.hpp"
#include "cli/arguments.hpp"
#include "experiment/experiment_file.hpp"
#include "solutions/solutions.hpp"
#include "study/study.hpp"
#include "study/study_files.hpp"
#include "system/exit_status.hpp"
#include "system/standard_streams.hpp"

namespace gep {

namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void request_stop(int) {
    stop_requested.store(true);
}

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const char* const STUDY_FOOTER =
    R"(Each experiment is exactly the one `gep --seed S` runs when answered y (with the same
--experiment and --set, when given). With --out the
rows go to a CSV, one whole experiment at a time in seed order; started again with the same
--out, the study keeps the complete experiments already there and runs the rest (a new --seeds
must hold them all and add only larger seeds).

Subcommands:
  summarize FILE.csv...   the summary of CSV files written by separate studies
                          (options --summary and --plot as above)
  solutions FILE.csv...   every distinct perfect chromosome, most frequent first, as a
                          formula, and whether it is the target polynomial itself;
                          --trees DIR draws each one's expression tree into DIR

Exit status:
  0    done             64   bad usage
  2    output lost      65   bad input data (a CSV that is not a study's)
  69   gnuplot or dot is missing (the CSV and summary are still written)
  75   the --out file is in use by another study
  130  interrupted; the same command resumes

Example:
  gep-study --seeds 1:20 --out s.csv --summary s.json
)";

std::string validate_range(std::string& text) {
    return parse_seed_range(text) ? std::string()
                                  : "'" + text +
                                        "' is not FIRST:COUNT with COUNT at least 1 and "
                                        "the last seed at most 4294967295";
}

}  // namespace

int study_main(int argc, const char* const* argv) {
    const bool output_open = reserve_standard_streams();
    if (!output_open) std::cout.setstate(std::ios::badbit);

    CLI::App app{"Runs many experiments in parallel and reports the statistics of their runs.",
                 "gep-study"};
    app.footer(STUDY_FOOTER);
    std::string range_text;
    StudyOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string csv_path;
    std::string json_path;
    std::string plot_path;
    bool quiet = false;
    auto* seeds_option = app.add_option("--seeds", range_text, "seeds FIRST to FIRST+COUNT-1")
                             ->type_name("FIRST:COUNT")
                             ->check(CLI::Validator(validate_range, "", "range"));
    app.add_option("--jobs", options.jobs, "worker threads (default: the hardware threads)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u));
    auto* csv_option =
        app.add_option("--out", csv_path, "the CSV of every run")->type_name("FILE.csv");
    auto* json_option =
        app.add_option("--summary", json_path, "the summary as JSON")->type_name("FILE.json");
    auto* plot_option =
        app.add_option("--plot", plot_path, "P(i) and I(i) as an SVG")->type_name("FILE.svg");
    app.add_flag("--quiet", quiet, "no progress line");
    std::optional<std::string> experiment_file;
    std::vector<std::string> settings;
    auto* experiment_option =
        app.add_option("--experiment", experiment_file, "the experiment, a TOML file")
            ->type_name("FILE");
    auto* set_option =
        app.add_option("--set", settings,
                       "one setting over the experiment's, VALUE in TOML syntax (repeatable)")
            ->type_name("KEY=VALUE")
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    auto* summarize = app.add_subcommand("summarize", "the summary of study CSV files");
    std::vector<std::string> files;
    summarize->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
    auto* summarize_json = summarize->add_option("--summary", json_path, "the summary as JSON")
                               ->type_name("FILE.json");
    auto* summarize_plot = summarize->add_option("--plot", plot_path, "P(i) and I(i) as an SVG")
                               ->type_name("FILE.svg");

    auto* solutions = app.add_subcommand("solutions", "the perfect chromosomes of study CSV files");
    solutions->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
    std::string trees_dir;
    auto* trees_option =
        solutions->add_option("--trees", trees_dir, "draw each solution's tree as an SVG in DIR")
            ->type_name("DIR");

    const auto status = parse_or_exit(app, argc, argv, std::cout, std::cerr, [&] {
        const bool subcommand = summarize->parsed() || solutions->parsed();
        if (subcommand && seeds_option->count() > 0)
            throw CLI::ValidationError("--seeds", "a subcommand reads its seeds from its files");
        if (subcommand && (experiment_option->count() > 0 || set_option->count() > 0))
            throw CLI::ValidationError("--experiment",
                                       "a subcommand reads the experiment from its files");
        if (!subcommand && seeds_option->count() == 0) throw CLI::RequiredError("--seeds");
    });
    if (status) return *status;

    if (solutions->parsed()) {
        std::optional<std::string> trees;
        if (trees_option->count() > 0) trees = trees_dir;
        return list_solutions(files, trees, std::cout, std::cerr);
    }
    if (summarize->parsed()) {
        SummaryOutputs outputs;
        if (summarize_json->count() > 0 || json_option->count() > 0) outputs.json_path = json_path;
        if (summarize_plot->count() > 0 || plot_option->count() > 0) outputs.plot_path = plot_path;
        StudyCounts counts;
        Experiment experiment;
        if (!read_study_files(files, counts, std::cerr, &experiment)) return EXIT_BAD_DATA;
        return report_summary(summarize_counts(counts, experiment.population), experiment, outputs,
                              std::cout, std::cerr);
    }

    if (experiment_option->count() == 0) experiment_file.reset();
    const LoadedExperiment loaded = load_experiment(experiment_file, settings);
    if (loaded.fault != ExperimentFault::None) {
        std::cerr << "gep-study: " << loaded.error << std::endl;
        return loaded.fault == ExperimentFault::Usage ? EXIT_USAGE : EXIT_BAD_DATA;
    }
    for (const std::string& warning : warnings(loaded.experiment))
        std::cerr << "gep-study: warning: " << warning << std::endl;
    options.experiment = loaded.experiment;
    options.seeds = *parse_seed_range(range_text);
    if (csv_option->count() > 0) options.csv_path = csv_path;
    SummaryOutputs outputs;
    if (json_option->count() > 0) outputs.json_path = json_path;
    if (plot_option->count() > 0) outputs.plot_path = plot_path;
    options.progress = !quiet && isatty(STDERR_FILENO) == 1;
    install_stop_handlers();
    const StudyOutcome outcome = run_study(options, std::cerr, stop_requested);
    if (outcome.status != EXIT_COMPLETED) return outcome.status;
    return report_summary(summarize_counts(outcome.counts, options.experiment.population),
                          options.experiment, outputs, std::cout, std::cerr);
}

}  // namespace gep
