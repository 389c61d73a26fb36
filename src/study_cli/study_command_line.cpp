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
  65   bad input data (a CSV that is not a study's, a refused experiment file or setting,
       an experiment too large for the memory)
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

// One limit for every run of a drawing tool, given on the program or on a subcommand.
void add_tool_timeout(CLI::App& command, double& seconds) {
    command
        .add_option("--tool-timeout", seconds,
                    "longest a drawing tool may run (default: 60 for gnuplot, 30 per tree "
                    "for dot; 0: no limit)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(validate_seconds, "", "seconds"));
}

// A negative --tool-timeout stands for none given: the tool's own limit holds.
ToolLimits tool_limits(double tool_timeout, std::chrono::milliseconds own) {
    ToolLimits limits{own, &stop_requested};
    if (tool_timeout >= 0.0)
        limits.time_limit = std::chrono::milliseconds(std::llround(std::ceil(tool_timeout * 1000)));
    return limits;
}

CLI::Validator jobs_validator() {
    return CLI::Validator(
        [](std::string& text) {
            const auto jobs = parse_decimal_u32(text);
            if (!jobs) return "'" + text + "' is not a whole number";
            return *jobs >= 1 && *jobs <= 4096 ? std::string() : "'" + text + "' is not 1 to 4096";
        },
        "", "jobs");
}

// A progress line only where someone watches: a redirected standard error gets none.
bool progress_shown(bool quiet) {
    return !quiet && isatty(STDERR_FILENO) == 1;
}

// The program's own options: a study over a seed range. The subcommands that read study files
// share --summary, --plot and --quiet with it; every command shares --jobs and --tool-timeout.
struct StudyCommand {
    std::string range_text;
    StudyOptions options;
    std::string csv_path;
    std::string json_path;
    std::string plot_path;
    bool quiet = false;
    std::string dynamics_path;
    double tool_timeout = -1.0;
    std::optional<std::string> experiment_file;
    std::vector<std::string> settings;
    CLI::Option* seeds_option = nullptr;
    CLI::Option* csv_option = nullptr;
    CLI::Option* json_option = nullptr;
    CLI::Option* plot_option = nullptr;
    CLI::Option* dynamics_option = nullptr;
    CLI::Option* experiment_option = nullptr;
    CLI::Option* set_option = nullptr;

    explicit StudyCommand(CLI::App& app) {
        options.jobs = std::max(1u, std::thread::hardware_concurrency());
        seeds_option = app.add_option("--seeds", range_text, "seeds FIRST to FIRST+COUNT-1")
                           ->type_name("FIRST:COUNT")
                           ->check(CLI::Validator(validate_range, "", "range"));
        app.add_option("--jobs", options.jobs, "worker threads (default: the hardware threads)")
            ->type_name("N")
            ->check(jobs_validator());
        csv_option =
            app.add_option("--out", csv_path, "the CSV of every run")->type_name("FILE.csv");
        json_option =
            app.add_option("--summary", json_path, "the summary as JSON")->type_name("FILE.json");
        plot_option =
            app.add_option("--plot", plot_path, "P(i) and I(i) as an SVG")->type_name("FILE.svg");
        app.add_flag("--quiet", quiet, "no progress line");
        dynamics_option =
            app.add_option("--dynamics", dynamics_path,
                           "every generation's best and average fitness of every run, as a CSV")
                ->type_name("FILE.csv");
        add_tool_timeout(app, tool_timeout);
        experiment_option =
            app.add_option("--experiment", experiment_file, "the experiment, a TOML file")
                ->type_name("FILE")
                ->check(file_name_needed());
        set_option =
            app.add_option("--set", settings,
                           "one setting over the experiment's, VALUE in TOML syntax (repeatable; "
                           "an unknown KEY is bad usage, status 64)")
                ->type_name("KEY=VALUE")
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    // A subcommand with options of the same names takes them only after its own name.
    void refuse_before_subcommand() const {
        for (const auto* option : {seeds_option, csv_option, json_option, plot_option,
                                   experiment_option, set_option, dynamics_option}) {
            if (option->count() > 0)
                throw CLI::ValidationError(option->get_name(),
                                           "give it after the subcommand's name");
        }
    }

    // `summarize` and `solutions` read seeds and experiment from their files.
    void refuse_beside_file_reader() const {
        if (seeds_option->count() > 0)
            throw CLI::ValidationError("--seeds", "a subcommand reads its seeds from its files");
        if (dynamics_option->count() > 0)
            throw CLI::ValidationError("--dynamics", "only a study that runs records dynamics");
        if (experiment_option->count() > 0 || set_option->count() > 0)
            throw CLI::ValidationError("--experiment",
                                       "a subcommand reads the experiment from its files");
    }

    void check() const {
        if (seeds_option->count() == 0) throw CLI::RequiredError("--seeds");
    }

    int run() {
        if (experiment_option->count() == 0) experiment_file.reset();
        SummaryOutputs outputs;
        if (json_option->count() > 0) outputs.json_path = json_path;
        if (plot_option->count() > 0) outputs.plot_path = plot_path;
        // Every output is checked before the first seed runs.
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
        options.seeds = *parse_seed_range(range_text);
        // Each worker runs an engine of its own.
        const auto workers = std::min<std::uint64_t>(options.jobs, options.seeds.count);
        if (const auto refused = memory_refused(loaded.experiment, workers)) {
            std::cerr << PROGRAM << ": " << *refused << std::endl;
            return EXIT_BAD_DATA;
        }
        for (const std::string& warning : warnings(loaded.experiment))
            std::cerr << "gep-study: warning: " << warning << std::endl;
        options.experiment = loaded.experiment;
        if (csv_option->count() > 0) options.csv_path = csv_path;
        if (dynamics_option->count() > 0) options.dynamics_path = dynamics_path;
        options.progress = progress_shown(quiet);
        outputs.plot_limits = tool_limits(tool_timeout, PLOT_TIME_LIMIT);
        install_stop_handlers();
        const StudyOutcome outcome = run_study(options, std::cerr, stop_requested);
        if (outcome.status != EXIT_COMPLETED) return outcome.status;
        StudySummary summary = summarize_counts(outcome.counts, options.experiment.population);
        // A completed study's file holds exactly its range: resuming refuses any other seeds.
        summary.seeds = {{options.seeds.first, options.seeds.first + (options.seeds.count - 1)}};
        // Recovery is judged from the runs' chromosomes, which only the file keeps.
        if (options.csv_path && options.experiment.target) {
            const std::vector<std::string> written{*options.csv_path};
            if (!count_recovered_runs(written, summary.recovered_runs, std::cerr,
                                      &stop_requested)) {
                if (!stop_requested.load()) return EXIT_BAD_DATA;
                std::cerr << PROGRAM
                          << ": interrupted; the study is whole, its summary not written."
                          << std::endl;
                return EXIT_INTERRUPTED;
            }
        }
        return report_summary(summary, options.experiment, outputs, std::cout, std::cerr);
    }
};

// `summarize FILE.csv...`: the summary of studies run apart, from their files.
struct SummarizeCommand {
    StudyCommand& study;
    CLI::App* command;
    std::vector<std::string> files;
    CLI::Option* json_option = nullptr;
    CLI::Option* plot_option = nullptr;
    std::string expect_text;
    CLI::Option* expect_option = nullptr;

    SummarizeCommand(CLI::App& app, StudyCommand& study_options)
        : study(study_options),
          command(app.add_subcommand("summarize", "the summary of study CSV files")) {
        command->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
        json_option = command->add_option("--summary", study.json_path, "the summary as JSON")
                          ->type_name("FILE.json");
        plot_option = command->add_option("--plot", study.plot_path, "P(i) and I(i) as an SVG")
                          ->type_name("FILE.svg");
        add_tool_timeout(*command, study.tool_timeout);
        expect_option =
            command->add_option("--expect", expect_text, "refuse unless the files hold these seeds")
                ->type_name("FIRST:COUNT")
                ->check(CLI::Validator(validate_range, "", "range"));
    }

    [[nodiscard]] bool parsed() const { return command->parsed(); }

    [[nodiscard]] int run() const {
        SummaryOutputs outputs;
        if (json_option->count() > 0 || study.json_option->count() > 0)
            outputs.json_path = study.json_path;
        if (plot_option->count() > 0 || study.plot_option->count() > 0)
            outputs.plot_path = study.plot_path;
        if (const int refused =
                check_outputs(PROGRAM, operands_named(files), summary_outputs(outputs), std::cerr))
            return refused;
        std::optional<SeedRange> expect;
        if (expect_option->count() > 0) expect = parse_seed_range(expect_text);
        SummarizedFiles read;
        if (!read_files_to_summarize(files, expect, read, std::cerr)) return EXIT_BAD_DATA;
        StudySummary summary = summarize_counts(read.counts, read.experiment.population);
        summary.seeds = read.seeds;
        // Reading is left to the default action of a signal; from here on the verdicts and a
        // drawing tool watch the flag.
        outputs.plot_limits = tool_limits(study.tool_timeout, PLOT_TIME_LIMIT);
        install_stop_handlers();
        if (read.experiment.target &&
            !count_recovered_runs(files, summary.recovered_runs, std::cerr, &stop_requested)) {
            if (!stop_requested.load()) return EXIT_BAD_DATA;
            std::cerr << PROGRAM << ": interrupted; nothing was summarized." << std::endl;
            return EXIT_INTERRUPTED;
        }
        return report_summary(summary, read.experiment, outputs, std::cout, std::cerr);
    }
};

// `solutions FILE.csv...`: the perfect chromosomes the studies found.
struct SolutionsCommand {
    StudyCommand& study;
    CLI::App* command;
    std::vector<std::string> files;
    std::string trees_dir;
    CLI::Option* trees_option = nullptr;
    std::size_t top = 0;
    CLI::Option* top_option = nullptr;
    std::string format = "text";

    SolutionsCommand(CLI::App& app, StudyCommand& study_options)
        : study(study_options),
          command(app.add_subcommand("solutions", "the perfect chromosomes of study CSV files")) {
        command->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
        trees_option =
            command
                ->add_option("--trees", trees_dir,
                             "draw each listed solution's tree as DIR/solution-N.svg (DIR new, "
                             "empty, or holding only earlier drawings, which go)")
                ->type_name("DIR")
                ->check(CLI::Validator(
                    [](std::string& dir) { return dir.empty() ? "a folder name is needed" : ""; },
                    "", "folder"));
        top_option = command
                         ->add_option("--top", top,
                                      "list only the N most frequent solutions (default: all; 20 "
                                      "with --trees)")
                         ->type_name("N")
                         ->check(CLI::Validator(validate_top, "", "count"));
        command->add_option("--format", format, "text, or json for programs to read")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"text", "json"}));
        add_tool_timeout(*command, study.tool_timeout);
    }

    [[nodiscard]] bool parsed() const { return command->parsed(); }

    [[nodiscard]] int run() const {
        SolutionsRequest request;
        if (trees_option->count() > 0) {
            if (const int refused = check_trees(files, trees_dir, std::cerr)) return refused;
            request.trees_dir = trees_dir;
        }
        if (top_option->count() > 0) request.top = top;
        request.json = format == "json";
        request.progress = progress_shown(study.quiet);
        request.tree_limits = tool_limits(study.tool_timeout, TREE_TIME_LIMIT);
        install_stop_handlers();
        return list_solutions(files, request, std::cout, std::cerr);
    }
};

// `sweep` and `sweep summarize`: a study per point of one or two varied settings.
struct SweepCommandLine {
    StudyCommand& study;
    CLI::App* command;
    SweepRequest request;
    std::string range_text;
    std::string folder;
    std::string json_path;
    std::string csv_path;
    std::string plot_path;
    bool quiet = false;
    std::string point_text;
    CLI::Option* vary_option = nullptr;
    CLI::Option* seeds_option = nullptr;
    CLI::Option* jobs_option = nullptr;
    CLI::Option* out_option = nullptr;
    CLI::Option* json_option = nullptr;
    CLI::Option* csv_option = nullptr;
    CLI::Option* plot_option = nullptr;
    CLI::Option* point_option = nullptr;
    CLI::App* summarize = nullptr;
    std::vector<std::string> summarize_files;
    CLI::Option* summarize_json = nullptr;
    CLI::Option* summarize_csv = nullptr;
    CLI::Option* summarize_plot = nullptr;

    SweepCommandLine(CLI::App& app, StudyCommand& study_options);
    void declare_summarize();
    [[nodiscard]] bool parsed() const { return command->parsed(); }
    void check() const;
    int run();
};

SweepCommandLine::SweepCommandLine(CLI::App& app, StudyCommand& study_options)
    : study(study_options),
      command(app.add_subcommand(
          "sweep", "one or two settings varied over lists of values: a study per point")) {
    command->footer(
        R"(Every point runs the same seeds into DIR/KEY=VALUE.csv, a study of its own: started
again, the same command resumes point by point. A point whose settings are refused refuses
the sweep before any work (status 65). Exit statuses as for a study.

Example:
  gep-study sweep --vary mutation_points=0,30,60,120,240 --seeds 1:50 --out sweep/ \
    --summary sweep.json --plot sweep.svg
)");
    command->add_option("--experiment", request.experiment_file, "the base experiment")
        ->type_name("FILE")
        ->check(file_name_needed());
    command
        ->add_option(
            "--set", request.settings,
            "one setting over the base's (repeatable; an unknown KEY is bad usage, status 64)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    vary_option =
        command
            ->add_option("--vary", request.variations,
                         "a setting and its values, in TOML syntax; twice for a grid")
            ->type_name("KEY=V1,V2,...|KEY=FIRST:LAST:STEP")
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->check(CLI::Validator([](std::string& text) { return parse_variation(text).error; },
                                   "", "variation"));
    seeds_option = command->add_option("--seeds", range_text, "the seeds every point runs")
                       ->type_name("FIRST:COUNT")
                       ->check(CLI::Validator(validate_range, "", "range"));
    jobs_option =
        command
            ->add_option("--jobs", request.jobs, "worker threads (default: the hardware threads)")
            ->type_name("N")
            ->check(jobs_validator());
    out_option =
        command->add_option("--out", folder, "the folder of the points' CSVs")->type_name("DIR");
    json_option =
        command->add_option("--summary", json_path, "the summary as JSON")->type_name("FILE.json");
    csv_option =
        command->add_option("--csv", csv_path, "the summary as a CSV table")->type_name("FILE.csv");
    plot_option =
        command->add_option("--plot", plot_path, "the curves as an SVG")->type_name("FILE.svg");
    command->add_flag("--quiet", quiet, "no progress lines");
    command->add_flag("--dynamics", request.dynamics,
                      "each point's dynamics into DIR/dynamics/, named as its CSV");
    point_option =
        command->add_option("--point", point_text, "run only this point (0 is the first)")
            ->type_name("I")
            // Digits only: a number type would read '' as 0 and -1 as the largest number.
            ->check(CLI::Validator(
                [](std::string& text) {
                    return parse_decimal_u32(text)
                               ? std::string()
                               : "'" + text + "' is not a point number (0, 1, ...)";
                },
                "", "point"));
    command->add_flag("--list-points", request.list_points,
                      "print each point's number, file and settings, and run nothing");
    add_tool_timeout(*command, study.tool_timeout);
    declare_summarize();
}

void SweepCommandLine::declare_summarize() {
    summarize = command->add_subcommand("summarize", "the summary of a sweep's point files");
    summarize->footer(
        "A folder stands for the .csv files in it. Files of one experiment are merged as shards\n"
        "of one point; the settings in which the points differ become the columns.");
    summarize->add_option("files", summarize_files, "point CSVs, or folders of them")
        ->required()
        ->type_name("DIR|FILE.csv");
    summarize_json = summarize->add_option("--summary", json_path, "the summary as JSON")
                         ->type_name("FILE.json");
    summarize_csv = summarize->add_option("--csv", csv_path, "the summary as a CSV table")
                        ->type_name("FILE.csv");
    summarize_plot =
        summarize->add_option("--plot", plot_path, "the curves as an SVG")->type_name("FILE.svg");
    add_tool_timeout(*summarize, study.tool_timeout);
}

void SweepCommandLine::check() const {
    if (summarize->parsed()) {
        for (const auto* option : {vary_option, seeds_option, out_option, jobs_option, point_option,
                                   json_option, csv_option, plot_option}) {
            if (option->count() > 0)
                throw CLI::ValidationError(option->get_name(),
                                           "give summarize's options after its name");
        }
        return;
    }
    if (vary_option->count() == 0) throw CLI::RequiredError("--vary");
    if (request.variations.size() > 2)
        throw CLI::ValidationError("--vary", "at most two: a sweep is a line or a grid");
    if (request.list_points) return;
    if (seeds_option->count() == 0) throw CLI::RequiredError("--seeds");
    if (out_option->count() == 0) throw CLI::RequiredError("--out");
}

int SweepCommandLine::run() {
    SweepOutputs& outputs = request.outputs;
    if (json_option->count() + summarize_json->count() > 0) outputs.json_path = json_path;
    if (csv_option->count() + summarize_csv->count() > 0) outputs.csv_path = csv_path;
    if (plot_option->count() + summarize_plot->count() > 0) outputs.plot_path = plot_path;
    outputs.plot_limits = tool_limits(study.tool_timeout, PLOT_TIME_LIMIT);
    if (summarize->parsed()) {
        install_stop_handlers();
        return sweep_summarize_command(summarize_files, outputs, std::cout, std::cerr);
    }
    if (seeds_option->count() > 0) request.seeds = *parse_seed_range(range_text);
    request.folder = folder;
    if (point_option->count() > 0) request.point = *parse_decimal_u32(point_text);
    if (jobs_option->count() == 0) request.jobs = study.options.jobs;
    request.progress = progress_shown(quiet);
    install_stop_handlers();
    return sweep_command(request, std::cout, std::cerr, stop_requested);
}

// `dynamics-plot FILE.csv --plot FILE.svg`: the dynamics a study recorded, drawn.
struct DynamicsPlotCommand {
    const StudyCommand& study;
    CLI::App* command;
    std::string file;
    std::string svg_path;

    DynamicsPlotCommand(CLI::App& app, StudyCommand& study_options)
        : study(study_options),
          command(app.add_subcommand("dynamics-plot", "the dynamics of a study's runs as an SVG")) {
        command->footer(
            "The file is one a study wrote with --dynamics (or a sweep into DIR/dynamics/).");
        command->add_option("file", file, "a --dynamics CSV")->required()->type_name("FILE.csv");
        command->add_option("--plot", svg_path, "the SVG")->required()->type_name("FILE.svg");
        add_tool_timeout(*command, study_options.tool_timeout);
    }

    [[nodiscard]] bool parsed() const { return command->parsed(); }

    [[nodiscard]] int run() const {
        install_stop_handlers();
        return dynamics_plot_command(file, svg_path,
                                     tool_limits(study.tool_timeout, PLOT_TIME_LIMIT), std::cerr);
    }
};

}  // namespace

int study_main(int argc, const char* const* argv) {
    const bool output_open = reserve_standard_streams();
    if (!output_open) std::cout.setstate(std::ios::badbit);

    CLI::App app{"Runs many experiments in parallel and reports the statistics of their runs.",
                 "gep-study"};
    app.footer(STUDY_FOOTER);
    StudyCommand study(app);
    const SummarizeCommand summarize(app, study);
    const SolutionsCommand solutions(app, study);
    SweepCommandLine sweep(app, study);
    const DynamicsPlotCommand dynamics_plot(app, study);

    const auto status = parse_or_exit(app, argc, argv, std::cout, std::cerr, [&] {
        if (sweep.parsed() || dynamics_plot.parsed()) study.refuse_before_subcommand();
        if (sweep.parsed()) return sweep.check();
        if (dynamics_plot.parsed()) return;
        if (summarize.parsed() || solutions.parsed()) return study.refuse_beside_file_reader();
        study.check();
    });
    if (status) return *status;
    if (dynamics_plot.parsed()) return dynamics_plot.run();
    if (sweep.parsed()) return sweep.run();
    if (solutions.parsed()) return solutions.run();
    if (summarize.parsed()) return summarize.run();
    return study.run();
}

}  // namespace gep
