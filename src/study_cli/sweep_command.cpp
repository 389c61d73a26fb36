/*
 * Holds the `sweep` subcommand: its CLI11 declaration with a nested `sweep summarize`, the memory
 * check shared with the study, and the two functions that do the work. sweep_command plans the
 * points, refuses a bad target, answers --list-points, checks --point and every point's memory,
 * makes the folders, checks the outputs, runs, and builds one summary row per result; folders it
 * made are removed again, if still empty, when a later step refuses or the run fails.
 * SweepCommandLine::check enforces option placement and requirements during parsing, and run turns
 * the parsed options into a SweepRequest.
 */
#include "study_cli/sweep_command.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "engine/memory_estimate.hpp"
#include "experiment/experiment_file.hpp"
#include "experiment/settings.hpp"
#include "solutions/solutions.hpp"
#include "study/study_files.hpp"
#include "study_cli/common_options.hpp"
#include "study_cli/option_checks.hpp"
#include "sweep/sweep.hpp"
#include "system/decimal.hpp"
#include "system/exit_status.hpp"
#include "system/external_tool.hpp"
#include "system/memory.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

// Labels each given output with the option that named it, for check_outputs' messages.
std::vector<NamedOutput> sweep_outputs(const SweepOutputs& outputs) {
    std::vector<NamedOutput> named;
    if (outputs.json_path) named.push_back({"--summary", *outputs.json_path});
    if (outputs.csv_path) named.push_back({"--csv", *outputs.csv_path});
    if (outputs.plot_path) named.push_back({"--plot", *outputs.plot_path});
    return named;
}

std::string range_text(const SeedRange& seeds) {
    // Example: first 5, count 1 gives "seeds 5"; first 1, count 20 gives "seeds 1..20".
    // Subtracting 1 from count first keeps the sum within 32 bits.
    const std::uint32_t last = seeds.first + (seeds.count - 1);
    return "seeds " + std::to_string(seeds.first) +
           (last != seeds.first ? ".." + std::to_string(last) : std::string());
}

// Removes the sweep's folders that it made and that are still empty: a refused sweep leaves
// nothing behind. std::filesystem::remove takes only an empty folder.
void remove_made_folders(const SweepOptions& options, bool folder_existed, bool dynamics_existed) {
    // Errors are ignored: a folder that is not empty, or is gone, simply stays as it is.
    std::error_code error;
    // The help places the dynamics folder inside DIR, so it goes first, letting DIR be empty for
    // its own removal.
    if (options.dynamics && !dynamics_existed)
        std::filesystem::remove(dynamics_folder(options.folder), error);
    if (!folder_existed) std::filesystem::remove(options.folder, error);
}

}  // namespace

std::optional<std::string> memory_refused(const Experiment& experiment, std::uint64_t workers) {
    const auto room = memory_room();
    // When memory_room has no answer, nothing is refused.
    if (!room) return std::nullopt;
    // Callers pass at most --jobs workers, which is 4096 at most, so the narrowing to unsigned
    // keeps the value.
    return memory_refusal(experiment, static_cast<unsigned>(workers),
                          static_cast<double>(room->bytes), room->what);
}

int sweep_command(const SweepRequest& request, std::ostream& out, std::ostream& err,
                  const std::atomic<bool>& stop) {
    std::vector<Variation> variations;
    // The --vary validator refused any text for which parse_variation gave an error, so each
    // variation here is present.
    for (const std::string& text : request.variations)
        variations.push_back(*parse_variation(text).variation);
    const SweepPlan plan = plan_sweep(request.experiment_file, request.settings, variations);
    // A failed plan reports its error and returns its status before anything is made.
    if (plan.status != EXIT_COMPLETED) {
        err << PROGRAM << ": " << plan.error << std::endl;
        return plan.status;
    }
    // As for a study: a target that is no formula refuses the sweep before any work.
    for (const SweepPoint& point : plan.points) {
        // The first refused point ends the sweep with 65, before any folder is made.
        if (const auto refused = target_refusal(point.experiment)) {
            err << PROGRAM << ": point " << point_label(point) << " is refused: it " << *refused
                << "." << std::endl;
            return EXIT_BAD_DATA;
        }
    }
    // --list-points answers after the target check but before --point, memory and folders. The
    // lines are gathered first so the output is written once and its failure tested once, giving
    // each point as number, tab, file name, tab, label.
    if (request.list_points) {
        std::ostringstream lines;
        for (std::size_t p = 0; p < plan.points.size(); ++p)
            lines << p << '\t' << plan.points[p].file_name << '\t' << point_label(plan.points[p])
                  << '\n';
        if (out << lines.str() << std::flush) return EXIT_COMPLETED;
        err << PROGRAM << ": cannot write standard output" << std::endl;
        return EXIT_OUTPUT_LOST;
    }
    // Example: with 5 points, --point 5 is refused and the message gives 0 to 4.
    if (request.point && *request.point >= plan.points.size()) {
        err << PROGRAM << ": --point " << *request.point << " is not a point of this sweep, "
            << "whose points are 0 to " << plan.points.size() - 1 << "." << std::endl;
        return EXIT_USAGE;
    }
    // Every point runs the same seeds, so one worker count serves all points: --jobs 16 over
    // --seeds 1:4 checks memory for 4.
    const auto workers = std::min<std::uint64_t>(request.jobs, request.seeds.count);
    for (const SweepPoint& point : plan.points) {
        if (const auto refused = memory_refused(point.experiment, workers)) {
            err << PROGRAM << ": point " << point_label(point) << " is refused: " << *refused << "."
                << std::endl;
            return EXIT_BAD_DATA;
        }
    }
    SweepOptions options;
    options.seeds = request.seeds;
    options.jobs = request.jobs;
    options.folder = request.folder;
    options.point = request.point;
    options.progress = request.progress;
    options.dynamics = request.dynamics;
    // What the sweep reads may be neither a point's file nor the summary's.
    options.inputs = plan.inputs;
    std::error_code error;
    // Noted before make_sweep_folders, so remove_made_folders takes away only folders this run
    // created; an error from exists reads as false.
    const bool folder_existed = std::filesystem::exists(request.folder, error);
    const bool dynamics_existed = std::filesystem::exists(dynamics_folder(request.folder), error);
    if (const int refused = make_sweep_folders(options, err)) return refused;
    // Every point's CSV joins the plan's inputs, so no --summary, --csv or --plot path may be one
    // of them.
    std::vector<NamedFile> inputs = options.inputs;
    for (const SweepPoint& point : plan.points)
        inputs.push_back(
            {"the point", (std::filesystem::path(request.folder) / point.file_name).string()});
    if (const int refused = check_outputs(PROGRAM, inputs, sweep_outputs(request.outputs), err)) {
        // The refusal leaves nothing behind: folders this run made are removed first.
        remove_made_folders(options, folder_existed, dynamics_existed);
        return refused;
    }

    const SweepOutcome outcome = run_sweep(plan, options, err, stop);
    if (outcome.status != EXIT_COMPLETED) {
        // A failed or stopped sweep removes only empty folders; point files already written stay
        // for a resume.
        remove_made_folders(options, folder_existed, dynamics_existed);
        return outcome.status;
    }

    SweepSummary summary;
    for (const std::string& key : plan.keys)
        summary.keys.emplace_back(written_key(key));
    for (std::size_t r = 0; r < outcome.counts.size(); ++r) {
        // With --point, every result is that one point's; otherwise result r is point r.
        const SweepPoint& point = plan.points[request.point ? *request.point : r];
        std::vector<std::string> values;
        // Each row's values are read back from the point's experiment, in the summary's key order.
        for (const std::string& key : summary.keys)
            values.push_back(setting_text(point.experiment, key));
        // The same range serves every row; count - 1 first keeps the sum within 32 bits.
        const std::uint32_t last = request.seeds.first + (request.seeds.count - 1);
        summary.rows.push_back(
            sweep_row(values, point.experiment, outcome.counts[r], {{request.seeds.first, last}}));
    }
    summary.title = sweep_title(summary.keys, request.experiment_file, request.settings,
                                range_text(request.seeds));
    return report_sweep(summary, request.outputs, out, err);
}

int sweep_summarize_command(const std::vector<std::string>& operands, const SweepOutputs& outputs,
                            std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    // Folders are expanded to their .csv files first; a failure gives 65.
    if (!list_study_files(operands, files, err)) return EXIT_BAD_DATA;
    // Outputs are checked against the expanded files, not against the folder names given.
    if (const int refused =
            check_outputs(PROGRAM, operands_named(files), sweep_outputs(outputs), err))
        return refused;
    std::vector<StudyGroup> groups;
    // Groups are built from the files, which the help says merges files of one experiment as
    // shards of one point.
    if (!read_study_groups(files, groups, err)) return EXIT_BAD_DATA;
    return report_sweep(summarize_groups(groups), outputs, out, err);
}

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
    // Bound to the request, not the study; the study's --experiment or --set before "sweep" are
    // refused during parsing.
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
    // The validator parses each --vary at parse time; the limit of two is checked in check.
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
    // The Option is kept so run can fall back to the study's --jobs.
    jobs_option =
        command
            ->add_option("--jobs", request.jobs, "worker threads (default: the hardware threads)")
            ->type_name("N")
            ->check(jobs_validator());
    // Only a sweep that runs needs --out; check requires it unless --list-points is given.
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
    // Both this and summarize's --tool-timeout bind the study's field, as the program's own does.
    add_tool_timeout(*command, study.tool_timeout);
    // Runs last, once command exists to hold the nested subcommand.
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
    // summarize's --summary, --csv and --plot bind the same json_path, csv_path and plot_path as
    // sweep's own, so run reads one path whichever option filled it.
    summarize_json = summarize->add_option("--summary", json_path, "the summary as JSON")
                         ->type_name("FILE.json");
    summarize_csv = summarize->add_option("--csv", csv_path, "the summary as a CSV table")
                        ->type_name("FILE.csv");
    summarize_plot =
        summarize->add_option("--plot", plot_path, "the curves as an SVG")->type_name("FILE.svg");
    add_tool_timeout(*summarize, study.tool_timeout);
}

void SweepCommandLine::check() const {
    // Sweep-level options given before "summarize" are refused, naming the option, rather than
    // being applied to the summary.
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
    // Example: three --vary give a size of 3 and are refused.
    if (request.variations.size() > 2)
        throw CLI::ValidationError("--vary", "at most two: a sweep is a line or a grid");
    // --list-points needs neither --seeds nor --out, since nothing runs.
    if (request.list_points) return;
    if (seeds_option->count() == 0) throw CLI::RequiredError("--seeds");
    if (out_option->count() == 0) throw CLI::RequiredError("--out");
}

int SweepCommandLine::run() {
    SweepOutputs& outputs = request.outputs;
    // A count from either level selects the output; for summarize, check has already refused
    // sweep's own.
    if (json_option->count() + summarize_json->count() > 0) outputs.json_path = json_path;
    if (csv_option->count() + summarize_csv->count() > 0) outputs.csv_path = csv_path;
    if (plot_option->count() + summarize_plot->count() > 0) outputs.plot_path = plot_path;
    outputs.plot_limits = tool_limits(study.tool_timeout, PLOT_TIME_LIMIT);
    // Returns before seeds, folder, point and jobs are read, as the summary uses none of them.
    if (summarize->parsed()) {
        install_stop_handlers();
        return sweep_summarize_command(summarize_files, outputs, std::cout, std::cerr);
    }
    // Without --seeds, which only --list-points allows, request.seeds keeps its default.
    if (seeds_option->count() > 0) request.seeds = *parse_seed_range(range_text);
    request.folder = folder;
    // The validator used the same function, so this holds a value.
    if (point_option->count() > 0) request.point = *parse_decimal_u32(point_text);
    // Without sweep's own --jobs, the study's --jobs given before "sweep", or its hardware-threads
    // default, applies.
    if (jobs_option->count() == 0) request.jobs = study.options.jobs;
    request.progress = progress_shown(quiet);
    install_stop_handlers();
    return sweep_command(request, std::cout, std::cerr, stop_requested);
}

}  // namespace gep
