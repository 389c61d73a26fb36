#include "study_cli/study_command_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis/summary_output.hpp"
#include "cli/arguments.hpp"
#include "experiment/experiment_file.hpp"
#include "solutions/solutions.hpp"
#include "study/study.hpp"
#include "study/study_files.hpp"
#include "study_cli/sweep_command.hpp"
#include "sweep/sweep_plan.hpp"
#include "system/decimal.hpp"
#include "system/exit_status.hpp"
#include "system/output_file.hpp"
#include "system/standard_streams.hpp"

namespace gep {

namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void request_stop(int) {
    stop_requested.store(true);
}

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

const char* const STUDY_FOOTER =
    R"(Each experiment is exactly the one `gep --seed S` runs when answered y (with the same
--experiment and --set, when given). With --out the
rows go to a CSV, one whole experiment at a time in seed order; started again with the same
--out, the study keeps the complete experiments already there and runs the rest (a new --seeds
must hold them all and add only larger seeds).

Subcommands:
  summarize FILE.csv...   the summary of CSV files written by separate studies
                          (options --summary and --plot as above; --expect
                          FIRST:COUNT refuses files without exactly those seeds)
  solutions FILE.csv...   every distinct perfect chromosome, most frequent first, as a
                          formula, and whether it is the target (the experiment's
                          `target`, or the classic polynomial) itself;
                          --trees DIR draws each one's expression tree into DIR;
                          --top N lists the N most frequent; --format json
  sweep --vary KEY=V1,V2,... [--vary ...] --seeds F:C --out DIR
                          a study per point of one or two varied settings (values in
                          TOML syntax, or KEY=FIRST:LAST:STEP), into DIR/KEY=VALUE.csv;
                          a table, --summary JSON, --csv and --plot of the success rate
                          and effort against the setting; `sweep --help` for the rest
  sweep summarize DIR...  the same summary from a sweep's point files
  dynamics-plot FILE.csv --plot FILE.svg
                          the mean best and average fitness by generation of a
                          --dynamics file, with the quartiles over runs

Exit status:
  0    done
  2    output lost
  64   bad usage (also a --set that is not KEY=VALUE or names an unknown setting)
  65   bad input data (a CSV that is not a study's, a refused experiment file or setting)
  69   gnuplot or dot is missing (the CSV and summary are still written)
  75   the --out file is in use by another study
  130  interrupted; the same command resumes

Example:
  gep-study --seeds 1:20 --out s.csv --summary s.json
)";

const char* const PROGRAM = "gep-study";

std::vector<NamedOutput> summary_outputs(const SummaryOutputs& outputs) {
    std::vector<NamedOutput> named;
    if (outputs.json_path) named.push_back({"--summary", *outputs.json_path});
    if (outputs.plot_path) named.push_back({"--plot", *outputs.plot_path});
    return named;
}

std::vector<NamedFile> named_inputs(std::span<const std::string> files) {
    std::vector<NamedFile> named;
    for (const std::string& file : files)
        named.push_back({"the input", file});
    return named;
}

// The trees are drawn over DIR/solution-N.svg, so neither DIR nor such a file, or a link to one,
// may be an input. Which N will be drawn is known only after the work, so every one is checked.
int check_trees(std::span<const std::string> files, const std::string& dir, std::ostream& err) {
    std::vector<NamedOutput> drawings{{"--trees", dir}};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (is_tree_file_name(entry.path().filename().string()))
            drawings.push_back({"--trees", entry.path().string()});
    }
    for (const NamedOutput& drawing : drawings) {
        for (const std::string& file : files) {
            if (!same_file(drawing.path, file)) continue;
            err << PROGRAM << ": --trees " << drawing.path << " names the same file as the input "
                << file << "; nothing was run." << std::endl;
            return EXIT_USAGE;
        }
    }
    return EXIT_COMPLETED;
}

// Where an experiment's target is set, for a message: the last --set of it, else the file.
std::string experiment_place(const std::optional<std::string>& file,
                             std::span<const std::string> settings) {
    for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting) {
        std::string key = setting->substr(0, setting->find('='));
        std::erase_if(key, [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; });
        if (key == "target") return "--set " + *setting;
    }
    return file ? *file : std::string("the experiment");
}

std::string validate_range(std::string& text) {
    return parse_seed_range(text) ? std::string()
                                  : "'" + text +
                                        "' is not FIRST:COUNT with COUNT at least 1 and "
                                        "the last seed at most 4294967295";
}

std::string validate_top(std::string& text) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error == std::errc() && end == text.data() + text.size() && count >= 1) return {};
    return "'" + text + "' is not a whole number from 1";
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
    const CLI::Validator jobs_validator(
        [](std::string& text) {
            const auto jobs = parse_decimal_u32(text);
            if (!jobs) return "'" + text + "' is not a whole number";
            return *jobs >= 1 && *jobs <= 4096 ? std::string() : "'" + text + "' is not 1 to 4096";
        },
        "", "jobs");
    app.add_option("--jobs", options.jobs, "worker threads (default: the hardware threads)")
        ->type_name("N")
        ->check(jobs_validator);
    auto* csv_option =
        app.add_option("--out", csv_path, "the CSV of every run")->type_name("FILE.csv");
    auto* json_option =
        app.add_option("--summary", json_path, "the summary as JSON")->type_name("FILE.json");
    auto* plot_option =
        app.add_option("--plot", plot_path, "P(i) and I(i) as an SVG")->type_name("FILE.svg");
    app.add_flag("--quiet", quiet, "no progress line");
    std::string dynamics_path;
    auto* dynamics_option =
        app.add_option("--dynamics", dynamics_path,
                       "every generation's best and average fitness of every run, as a CSV")
            ->type_name("FILE.csv");
    // Given on the program or on a subcommand, one limit for every run of a drawing tool.
    double tool_timeout = -1.0;
    const auto add_tool_timeout = [&tool_timeout](CLI::App& command) {
        command
            .add_option("--tool-timeout", tool_timeout,
                        "longest a drawing tool may run (default: 60 for gnuplot, 30 per tree "
                        "for dot; 0: no limit)")
            ->type_name("SECONDS")
            ->check(CLI::Validator(validate_seconds, "", "seconds"));
    };
    add_tool_timeout(app);
    std::optional<std::string> experiment_file;
    std::vector<std::string> settings;
    auto* experiment_option =
        app.add_option("--experiment", experiment_file, "the experiment, a TOML file")
            ->type_name("FILE")
            ->check(file_name_needed());
    auto* set_option =
        app.add_option("--set", settings,
                       "one setting over the experiment's, VALUE in TOML syntax (repeatable; an "
                       "unknown KEY is bad usage, status 64)")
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
    add_tool_timeout(*summarize);
    std::string expect_text;
    auto* expect_option =
        summarize->add_option("--expect", expect_text, "refuse unless the files hold these seeds")
            ->type_name("FIRST:COUNT")
            ->check(CLI::Validator(validate_range, "", "range"));

    auto* solutions = app.add_subcommand("solutions", "the perfect chromosomes of study CSV files");
    solutions->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
    std::string trees_dir;
    auto* trees_option =
        solutions
            ->add_option("--trees", trees_dir,
                         "draw each listed solution's tree as DIR/solution-N.svg (DIR new, "
                         "empty, or holding only earlier drawings, which go)")
            ->type_name("DIR")
            ->check(CLI::Validator(
                [](std::string& dir) { return dir.empty() ? "a folder name is needed" : ""; }, "",
                "folder"));
    std::size_t top = 0;
    auto* top_option =
        solutions
            ->add_option("--top", top,
                         "list only the N most frequent solutions (default: all; 20 with --trees)")
            ->type_name("N")
            ->check(CLI::Validator(validate_top, "", "count"));
    std::string format = "text";
    solutions->add_option("--format", format, "text, or json for programs to read")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}));
    add_tool_timeout(*solutions);

    auto* sweep = app.add_subcommand(
        "sweep", "one or two settings varied over lists of values: a study per point");
    sweep->footer(
        R"(Every point runs the same seeds into DIR/KEY=VALUE.csv, a study of its own: started
again, the same command resumes point by point. A point whose settings are refused refuses
the sweep before any work (status 65). Exit statuses as for a study.

Example:
  gep-study sweep --vary mutation_points=0,30,60,120,240 --seeds 1:50 --out sweep/ \
    --summary sweep.json --plot sweep.svg
)");
    SweepRequest sweep_request;
    std::string sweep_range;
    std::vector<std::string> sweep_settings;
    std::string sweep_folder;
    std::string sweep_json_path;
    std::string sweep_csv_path;
    std::string sweep_plot_path;
    bool sweep_quiet = false;
    std::string sweep_point;
    sweep->add_option("--experiment", sweep_request.experiment_file, "the base experiment")
        ->type_name("FILE")
        ->check(file_name_needed());
    sweep
        ->add_option(
            "--set", sweep_request.settings,
            "one setting over the base's (repeatable; an unknown KEY is bad usage, status 64)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* vary_option =
        sweep
            ->add_option("--vary", sweep_request.variations,
                         "a setting and its values, in TOML syntax; twice for a grid")
            ->type_name("KEY=V1,V2,...|KEY=FIRST:LAST:STEP")
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->check(CLI::Validator([](std::string& text) { return parse_variation(text).error; },
                                   "", "variation"));
    auto* sweep_seeds = sweep->add_option("--seeds", sweep_range, "the seeds every point runs")
                            ->type_name("FIRST:COUNT")
                            ->check(CLI::Validator(validate_range, "", "range"));
    auto* sweep_jobs = sweep
                           ->add_option("--jobs", sweep_request.jobs,
                                        "worker threads (default: the hardware threads)")
                           ->type_name("N")
                           ->check(jobs_validator);
    auto* sweep_out = sweep->add_option("--out", sweep_folder, "the folder of the points' CSVs")
                          ->type_name("DIR");
    auto* sweep_json_option = sweep->add_option("--summary", sweep_json_path, "the summary as JSON")
                                  ->type_name("FILE.json");
    auto* sweep_csv_option =
        sweep->add_option("--csv", sweep_csv_path, "the summary as a CSV table")
            ->type_name("FILE.csv");
    auto* sweep_plot_option =
        sweep->add_option("--plot", sweep_plot_path, "the curves as an SVG")->type_name("FILE.svg");
    sweep->add_flag("--quiet", sweep_quiet, "no progress lines");
    sweep->add_flag("--dynamics", sweep_request.dynamics,
                    "each point's dynamics into DIR/dynamics/, named as its CSV");
    auto* point_option =
        sweep->add_option("--point", sweep_point, "run only this point (0 is the first)")
            ->type_name("I")
            // Digits only: a number type would read '' as 0 and -1 as the largest number.
            ->check(CLI::Validator(
                [](std::string& text) {
                    return parse_decimal_u32(text)
                               ? std::string()
                               : "'" + text + "' is not a point number (0, 1, ...)";
                },
                "", "point"));
    sweep->add_flag("--list-points", sweep_request.list_points,
                    "print each point's number, file and settings, and run nothing");
    add_tool_timeout(*sweep);
    auto* sweep_summarize =
        sweep->add_subcommand("summarize", "the summary of a sweep's point files");
    sweep_summarize->footer(
        "A folder stands for the .csv files in it. Files of one experiment are merged as shards\n"
        "of one point; the settings in which the points differ become the columns.");
    std::vector<std::string> sweep_files;
    sweep_summarize->add_option("files", sweep_files, "point CSVs, or folders of them")
        ->required()
        ->type_name("DIR|FILE.csv");
    auto* sweep_summarize_json =
        sweep_summarize->add_option("--summary", sweep_json_path, "the summary as JSON")
            ->type_name("FILE.json");
    auto* sweep_summarize_csv =
        sweep_summarize->add_option("--csv", sweep_csv_path, "the summary as a CSV table")
            ->type_name("FILE.csv");
    auto* sweep_summarize_plot =
        sweep_summarize->add_option("--plot", sweep_plot_path, "the curves as an SVG")
            ->type_name("FILE.svg");
    add_tool_timeout(*sweep_summarize);

    auto* dynamics_plot =
        app.add_subcommand("dynamics-plot", "the dynamics of a study's runs as an SVG");
    dynamics_plot->footer(
        "The file is one a study wrote with --dynamics (or a sweep into DIR/dynamics/).");
    std::string dynamics_file;
    dynamics_plot->add_option("file", dynamics_file, "a --dynamics CSV")
        ->required()
        ->type_name("FILE.csv");
    std::string dynamics_svg;
    dynamics_plot->add_option("--plot", dynamics_svg, "the SVG")->required()->type_name("FILE.svg");
    add_tool_timeout(*dynamics_plot);

    const auto status = parse_or_exit(app, argc, argv, std::cout, std::cerr, [&] {
        if (sweep->parsed() || dynamics_plot->parsed()) {
            for (const auto* option : {seeds_option, csv_option, json_option, plot_option,
                                       experiment_option, set_option, dynamics_option}) {
                if (option->count() > 0)
                    throw CLI::ValidationError(option->get_name(),
                                               "give it after the subcommand's name");
            }
        }
        if (sweep_summarize->parsed()) {
            for (const auto* option :
                 {vary_option, sweep_seeds, sweep_out, sweep_jobs, point_option, sweep_json_option,
                  sweep_csv_option, sweep_plot_option}) {
                if (option->count() > 0)
                    throw CLI::ValidationError(option->get_name(),
                                               "give summarize's options after its name");
            }
            return;
        }
        if (sweep->parsed()) {
            if (vary_option->count() == 0) throw CLI::RequiredError("--vary");
            if (sweep_request.variations.size() > 2)
                throw CLI::ValidationError("--vary", "at most two: a sweep is a line or a grid");
            if (sweep_request.list_points) return;
            if (sweep_seeds->count() == 0) throw CLI::RequiredError("--seeds");
            if (sweep_out->count() == 0) throw CLI::RequiredError("--out");
            return;
        }
        if (dynamics_plot->parsed()) return;
        const bool subcommand = summarize->parsed() || solutions->parsed();
        if (subcommand && seeds_option->count() > 0)
            throw CLI::ValidationError("--seeds", "a subcommand reads its seeds from its files");
        if (subcommand && dynamics_option->count() > 0)
            throw CLI::ValidationError("--dynamics", "only a study that runs records dynamics");
        if (subcommand && (experiment_option->count() > 0 || set_option->count() > 0))
            throw CLI::ValidationError("--experiment",
                                       "a subcommand reads the experiment from its files");
        if (!subcommand && seeds_option->count() == 0) throw CLI::RequiredError("--seeds");
    });
    if (status) return *status;
    const auto tool_limits = [tool_timeout](std::chrono::milliseconds own) {
        ToolLimits limits{own, &stop_requested};
        if (tool_timeout >= 0.0)
            limits.time_limit =
                std::chrono::milliseconds(std::llround(std::ceil(tool_timeout * 1000)));
        return limits;
    };

    if (dynamics_plot->parsed()) {
        install_stop_handlers();
        return dynamics_plot_command(dynamics_file, dynamics_svg, tool_limits(PLOT_TIME_LIMIT),
                                     std::cerr);
    }
    if (sweep->parsed()) {
        SweepOutputs& outputs = sweep_request.outputs;
        if (sweep_json_option->count() + sweep_summarize_json->count() > 0)
            outputs.json_path = sweep_json_path;
        if (sweep_csv_option->count() + sweep_summarize_csv->count() > 0)
            outputs.csv_path = sweep_csv_path;
        if (sweep_plot_option->count() + sweep_summarize_plot->count() > 0)
            outputs.plot_path = sweep_plot_path;
        outputs.plot_limits = tool_limits(PLOT_TIME_LIMIT);
        if (sweep_summarize->parsed()) {
            install_stop_handlers();
            return sweep_summarize_command(sweep_files, outputs, std::cout, std::cerr);
        }
        if (sweep_seeds->count() > 0) sweep_request.seeds = *parse_seed_range(sweep_range);
        sweep_request.folder = sweep_folder;
        if (point_option->count() > 0) sweep_request.point = *parse_decimal_u32(sweep_point);
        if (sweep_jobs->count() == 0) sweep_request.jobs = options.jobs;
        sweep_request.progress = !sweep_quiet && isatty(STDERR_FILENO) == 1;
        install_stop_handlers();
        return sweep_command(sweep_request, std::cout, std::cerr, stop_requested);
    }
    if (solutions->parsed()) {
        std::optional<std::string> trees;
        if (trees_option->count() > 0) trees = trees_dir;
        if (trees) {
            if (const int refused = check_trees(files, *trees, std::cerr)) return refused;
        }
        SolutionsRequest request;
        request.trees_dir = trees;
        if (top_option->count() > 0) request.top = top;
        request.json = format == "json";
        request.progress = !quiet && isatty(STDERR_FILENO) == 1;
        request.tree_limits = tool_limits(TREE_TIME_LIMIT);
        install_stop_handlers();
        return list_solutions(files, request, std::cout, std::cerr);
    }
    if (summarize->parsed()) {
        SummaryOutputs outputs;
        if (summarize_json->count() > 0 || json_option->count() > 0) outputs.json_path = json_path;
        if (summarize_plot->count() > 0 || plot_option->count() > 0) outputs.plot_path = plot_path;
        if (const int refused =
                check_outputs(PROGRAM, named_inputs(files), summary_outputs(outputs), std::cerr))
            return refused;
        std::optional<SeedRange> expect;
        if (expect_option->count() > 0) expect = parse_seed_range(expect_text);
        SummarizedFiles read;
        if (!read_files_to_summarize(files, expect, read, std::cerr)) return EXIT_BAD_DATA;
        StudySummary summary = summarize_counts(read.counts, read.experiment.population);
        summary.seeds = read.seeds;
        // Reading is left to the default action of a signal; from here on a drawing tool may run.
        outputs.plot_limits = tool_limits(PLOT_TIME_LIMIT);
        install_stop_handlers();
        return report_summary(summary, read.experiment, outputs, std::cout, std::cerr);
    }

    if (experiment_option->count() == 0) experiment_file.reset();
    SummaryOutputs outputs;
    if (json_option->count() > 0) outputs.json_path = json_path;
    if (plot_option->count() > 0) outputs.plot_path = plot_path;
    // Every output is checked before the first experiment runs.
    std::vector<NamedOutput> checked = summary_outputs(outputs);
    if (dynamics_option->count() > 0) checked.push_back({"--dynamics", dynamics_path});
    if (csv_option->count() > 0)
        checked.insert(checked.begin(), {"--out", csv_path, OutputMode::InPlace});
    // Reading the experiment writes nothing; only then is its cases file known as an input.
    const LoadedExperiment loaded = load_experiment(experiment_file, settings);
    if (loaded.fault != ExperimentFault::None) {
        std::cerr << "gep-study: " << loaded.error << std::endl;
        return loaded.fault == ExperimentFault::Usage ? EXIT_USAGE : EXIT_BAD_DATA;
    }
    // A target that is no formula would be refused only by `solutions`, after all the work.
    if (const auto refused = target_refusal(loaded.experiment)) {
        std::cerr << PROGRAM << ": " << experiment_place(experiment_file, settings) << " "
                  << *refused << "." << std::endl;
        return EXIT_BAD_DATA;
    }
    std::vector<NamedFile> inputs;
    if (experiment_file) inputs.push_back({"--experiment", *experiment_file});
    if (loaded.cases_file) inputs.push_back({"the cases_file", *loaded.cases_file});
    if (const int refused = check_outputs(PROGRAM, inputs, checked, std::cerr)) return refused;
    for (const std::string& warning : warnings(loaded.experiment))
        std::cerr << "gep-study: warning: " << warning << std::endl;
    options.experiment = loaded.experiment;
    options.seeds = *parse_seed_range(range_text);
    if (csv_option->count() > 0) options.csv_path = csv_path;
    if (dynamics_option->count() > 0) options.dynamics_path = dynamics_path;
    options.progress = !quiet && isatty(STDERR_FILENO) == 1;
    outputs.plot_limits = tool_limits(PLOT_TIME_LIMIT);
    install_stop_handlers();
    const StudyOutcome outcome = run_study(options, std::cerr, stop_requested);
    if (outcome.status != EXIT_COMPLETED) return outcome.status;
    StudySummary summary = summarize_counts(outcome.counts, options.experiment.population);
    // A completed study's file holds exactly its range: resuming refuses any other seeds.
    summary.seeds = {{options.seeds.first, options.seeds.first + (options.seeds.count - 1)}};
    return report_summary(summary, options.experiment, outputs, std::cout, std::cerr);
}

}  // namespace gep
