/*
 * Builds gep-study's own options and runs a study over a seed range. The constructor registers
 * them on the main App and keeps each Option pointer so later methods can tell which were given;
 * refuse_before_subcommand, refuse_beside_file_reader and check reject options that do not fit the
 * command that was parsed. run loads the experiment, then checks its target, the outputs and the
 * memory, in that order, before any seed runs; it then runs the study, counts recovered runs from
 * the CSV when there is a target, and reports the summary.
 */
#include "study_cli/study_command.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <span>
#include <thread>

#include "analysis/summary_output.hpp"
#include "experiment/program_experiment.hpp"
#include "solutions/solutions.hpp"
#include "study/study_files.hpp"
#include "study_cli/common_options.hpp"
#include "study_cli/option_checks.hpp"
#include "study_cli/sweep_command.hpp"
#include "system/exit_status.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

// Where an experiment's target is set, for a message: the last --set of it, else the file.
std::string experiment_place(const std::optional<std::string>& file,
                             std::span<const std::string> settings) {
    // Walks from the last setting back, so the first match is the last --set of target.
    for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting) {
        // The key is the text before '='; with no '=' find gives npos and the whole text is taken.
        std::string key = setting->substr(0, setting->find('='));
        // Spaces, tabs and quotes go, so `"target" = x` and ` target=x` both give the key target.
        std::erase_if(key, [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; });
        if (key == "target") return "--set " + *setting;
    }
    return file ? *file : std::string("the experiment");
}

}  // namespace

StudyCommand::StudyCommand(CLI::App& app) {
    // hardware_concurrency may return 0 when it cannot tell; max keeps the default at one job or
    // more.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    seeds_option = app.add_option("--seeds", range_text, "seeds FIRST to FIRST+COUNT-1")
                       ->type_name("FIRST:COUNT")
                       ->check(CLI::Validator(validate_range, "", "range"));
    app.add_option("--jobs", options.jobs, "worker threads (default: the hardware threads)")
        ->type_name("N")
        ->check(jobs_validator());
    csv_option = app.add_option("--out", csv_path, "the CSV of every run")->type_name("FILE.csv");
    json_option =
        app.add_option("--summary", json_path, "the summary as JSON")->type_name("FILE.json");
    plot_option =
        app.add_option("--plot", plot_path, "P(i) and I(i) as an SVG")->type_name("FILE.svg");
    app.add_flag("--quiet", quiet, "no progress line");
    dynamics_option =
        app.add_option("--dynamics", dynamics_path,
                       "every generation's best and average fitness of every run, as a CSV")
            ->type_name("FILE.csv");
    // Subcommands bind their --tool-timeout to this same field, so one value serves whichever
    // command was parsed.
    add_tool_timeout(app, tool_timeout);
    experiment_option =
        app.add_option("--experiment", experiment_file, "the experiment, a TOML file")
            ->type_name("FILE")
            ->check(file_name_needed());
    // allow_extra_args(false) makes each --set take one value; TakeAll keeps every repetition in
    // order, which experiment_place relies on.
    set_option =
        app.add_option("--set", settings,
                       "one setting over the experiment's, VALUE in TOML syntax (repeatable; "
                       "an unknown KEY is bad usage, status 64)")
            ->type_name("KEY=VALUE")
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void StudyCommand::refuse_before_subcommand() const {
    // --jobs, --quiet and --tool-timeout are not in this list: they are shared with the
    // subcommands and keep their meaning before the name.
    for (const auto* option : {seeds_option, csv_option, json_option, plot_option,
                               experiment_option, set_option, dynamics_option}) {
        if (option->count() > 0)
            throw CLI::ValidationError(option->get_name(), "give it after the subcommand's name");
    }
}

void StudyCommand::refuse_beside_file_reader() const {
    // --summary, --plot and --quiet are not refused: summarize reads the study's own --summary and
    // --plot as well as its own.
    if (seeds_option->count() > 0)
        throw CLI::ValidationError("--seeds", "a subcommand reads its seeds from its files");
    if (dynamics_option->count() > 0)
        throw CLI::ValidationError("--dynamics", "only a study that runs records dynamics");
    if (experiment_option->count() > 0 || set_option->count() > 0)
        throw CLI::ValidationError("--experiment",
                                   "a subcommand reads the experiment from its files");
}

void StudyCommand::check() const {
    // --seeds is optional at declaration so subcommands parse without it; only the plain study
    // requires it here.
    if (seeds_option->count() == 0) throw CLI::RequiredError("--seeds");
}

int StudyCommand::run() {
    // Without --experiment, load_program_experiment gets no file rather than whatever the optional
    // holds.
    if (experiment_option->count() == 0) experiment_file.reset();
    SummaryOutputs outputs;
    if (json_option->count() > 0) outputs.json_path = json_path;
    if (plot_option->count() > 0) outputs.plot_path = plot_path;
    // Every output is checked before the first seed runs.
    std::vector<NamedOutput> checked = summary_outputs(outputs);
    if (dynamics_option->count() > 0) checked.push_back({"--dynamics", dynamics_path});
    // --out goes first and InPlace, since a study resumes into an existing --out file and keeps
    // the experiments already there.
    if (csv_option->count() > 0)
        checked.insert(checked.begin(), {"--out", csv_path, OutputMode::InPlace});
    // Reading the experiment writes nothing; only then is its cases file known as an input.
    const ProgramExperiment program =
        load_program_experiment(PROGRAM, experiment_file, settings, std::cerr);
    // A refused experiment ends the run with its status, before any output is written.
    if (program.status != EXIT_COMPLETED) return program.status;
    const LoadedExperiment& loaded = program.loaded;
    // A target that is no formula would be refused only by `solutions`, after all the work.
    if (const auto refused = target_refusal(loaded.experiment)) {
        std::cerr << PROGRAM << ": " << experiment_place(experiment_file, settings) << " "
                  << *refused << "." << std::endl;
        return EXIT_BAD_DATA;
    }
    // The experiment's inputs are known only after loading, so the outputs are checked against
    // them only now.
    if (const int refused = check_outputs(PROGRAM, program.inputs, checked, std::cerr))
        return refused;
    // validate_range accepted the text during parsing and check made --seeds required, so the
    // dereference holds.
    options.seeds = *parse_seed_range(range_text);
    // Each worker runs an engine of its own.
    const auto workers = std::min<std::uint64_t>(options.jobs, options.seeds.count);
    if (const auto refused = memory_refused(loaded.experiment, workers)) {
        std::cerr << PROGRAM << ": " << *refused << std::endl;
        return EXIT_BAD_DATA;
    }
    print_warnings(PROGRAM, loaded.experiment, std::cerr);
    options.experiment = loaded.experiment;
    if (csv_option->count() > 0) options.csv_path = csv_path;
    if (dynamics_option->count() > 0) options.dynamics_path = dynamics_path;
    options.progress = progress_shown(quiet);
    outputs.plot_limits = tool_limits(tool_timeout, PLOT_TIME_LIMIT);
    install_stop_handlers();
    // A run that fails or is stopped returns its own status and no summary is written.
    const StudyOutcome outcome = run_study(options, std::cerr, stop_requested);
    if (outcome.status != EXIT_COMPLETED) return outcome.status;
    StudySummary summary = summarize_counts(outcome.counts, options.experiment.population);
    // A completed study's file holds exactly its range: resuming refuses any other seeds.
    summary.seeds = {{options.seeds.first, options.seeds.first + (options.seeds.count - 1)}};
    // Recovery is judged from the runs' chromosomes, which only the file keeps.
    if (options.csv_path && options.experiment.target) {
        const std::vector<std::string> written{*options.csv_path};
        if (!count_recovered_runs(written, summary.recovered_runs, std::cerr, &stop_requested)) {
            // A failure without a stop request is bad data; with one, the CSV is already complete
            // and only the summary is skipped, status 130.
            if (!stop_requested.load()) return EXIT_BAD_DATA;
            std::cerr << PROGRAM << ": interrupted; the study is whole, its summary not written."
                      << std::endl;
            return EXIT_INTERRUPTED;
        }
    }
    return report_summary(summary, options.experiment, outputs, std::cout, std::cerr);
}

}  // namespace gep
