#include "study_cli/sweep_command.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>

#include "analysis/dynamics.hpp"
#include "engine/memory_estimate.hpp"
#include "experiment/experiment_file.hpp"
#include "solutions/solutions.hpp"
#include "study/study_files.hpp"
#include "sweep/sweep.hpp"
#include "system/exit_status.hpp"
#include "system/external_tool.hpp"
#include "system/input_file.hpp"
#include "system/memory.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

const char* const PROGRAM = "gep-study";

std::vector<NamedOutput> sweep_outputs(const SweepOutputs& outputs) {
    std::vector<NamedOutput> named;
    if (outputs.json_path) named.push_back({"--summary", *outputs.json_path});
    if (outputs.csv_path) named.push_back({"--csv", *outputs.csv_path});
    if (outputs.plot_path) named.push_back({"--plot", *outputs.plot_path});
    return named;
}

std::string range_text(const SeedRange& seeds) {
    const std::uint32_t last = seeds.first + (seeds.count - 1);
    return "seeds " + std::to_string(seeds.first) +
           (last != seeds.first ? ".." + std::to_string(last) : std::string());
}

// Removes the sweep's folders that it made and that are still empty: a refused sweep leaves
// nothing behind. std::filesystem::remove takes only an empty folder.
void remove_made_folders(const SweepOptions& options, bool folder_existed, bool dynamics_existed) {
    std::error_code error;
    if (options.dynamics && !dynamics_existed)
        std::filesystem::remove(dynamics_folder(options.folder), error);
    if (!folder_existed) std::filesystem::remove(options.folder, error);
}

}  // namespace

std::optional<std::string> memory_refused(const Experiment& experiment, std::uint64_t workers) {
    const auto room = memory_room();
    if (!room) return std::nullopt;
    return memory_refusal(experiment, static_cast<unsigned>(workers),
                          static_cast<double>(room->bytes), room->what);
}

int sweep_command(const SweepRequest& request, std::ostream& out, std::ostream& err,
                  const std::atomic<bool>& stop) {
    std::vector<Variation> variations;
    for (const std::string& text : request.variations)
        variations.push_back(*parse_variation(text).variation);
    const SweepPlan plan = plan_sweep(request.experiment_file, request.settings, variations);
    if (plan.status != EXIT_COMPLETED) {
        err << PROGRAM << ": " << plan.error << std::endl;
        return plan.status;
    }
    // As for a study: a target that is no formula refuses the sweep before any work.
    for (const SweepPoint& point : plan.points) {
        if (const auto refused = target_refusal(point.experiment)) {
            err << PROGRAM << ": point " << point_label(point) << " is refused: it " << *refused
                << "." << std::endl;
            return EXIT_BAD_DATA;
        }
    }
    if (request.list_points) {
        std::ostringstream lines;
        for (std::size_t p = 0; p < plan.points.size(); ++p)
            lines << p << '\t' << plan.points[p].file_name << '\t' << point_label(plan.points[p])
                  << '\n';
        if (out << lines.str() << std::flush) return EXIT_COMPLETED;
        err << PROGRAM << ": cannot write standard output" << std::endl;
        return EXIT_OUTPUT_LOST;
    }
    if (request.point && *request.point >= plan.points.size()) {
        err << PROGRAM << ": --point " << *request.point << " is not a point of this sweep, "
            << "whose points are 0 to " << plan.points.size() - 1 << "." << std::endl;
        return EXIT_USAGE;
    }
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
    if (request.experiment_file)
        options.inputs.push_back({"--experiment", *request.experiment_file});
    for (const std::string& cases : plan.cases_files)
        options.inputs.push_back({"the cases_file", cases});
    std::error_code error;
    const bool folder_existed = std::filesystem::exists(request.folder, error);
    const bool dynamics_existed = std::filesystem::exists(dynamics_folder(request.folder), error);
    if (const int refused = make_sweep_folders(options, err)) return refused;
    std::vector<NamedFile> inputs = options.inputs;
    for (const SweepPoint& point : plan.points)
        inputs.push_back(
            {"the point", (std::filesystem::path(request.folder) / point.file_name).string()});
    if (const int refused = check_outputs(PROGRAM, inputs, sweep_outputs(request.outputs), err)) {
        remove_made_folders(options, folder_existed, dynamics_existed);
        return refused;
    }

    const SweepOutcome outcome = run_sweep(plan, options, err, stop);
    if (outcome.status != EXIT_COMPLETED) {
        remove_made_folders(options, folder_existed, dynamics_existed);
        return outcome.status;
    }

    SweepSummary summary;
    for (const std::string& key : plan.keys)
        summary.keys.push_back(key == "cases_file" ? "cases" : key);
    for (std::size_t r = 0; r < outcome.counts.size(); ++r) {
        const SweepPoint& point = plan.points[request.point ? *request.point : r];
        std::vector<std::string> values;
        for (const std::string& key : summary.keys)
            values.push_back(setting_text(point.experiment, key));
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
    if (!list_study_files(operands, files, err)) return EXIT_BAD_DATA;
    if (const int refused =
            check_outputs(PROGRAM, operands_named(files), sweep_outputs(outputs), err))
        return refused;
    std::vector<StudyGroup> groups;
    if (!read_study_groups(files, groups, err)) return EXIT_BAD_DATA;
    return report_sweep(summarize_groups(groups), outputs, out, err);
}

int dynamics_plot_command(const std::string& file, const std::string& plot_path,
                          const ToolLimits& limits, std::ostream& err) {
    const std::array<NamedFile, 1> inputs{NamedFile{"the input", file}};
    const std::array<NamedOutput, 1> outputs{NamedOutput{"--plot", plot_path}};
    if (const int refused = check_outputs(PROGRAM, inputs, outputs, err)) return refused;
    InputFile input;
    if (!input.open(file)) {
        err << PROGRAM << ": " << file << " " << input.reason() << "." << std::endl;
        return EXIT_BAD_DATA;
    }
    DynamicsSummary summary;
    std::ostringstream refused;
    if (!read_dynamics(input.stream(), file, summary, refused)) {
        // A fault of the disk is told as such, not as the data it cut short.
        if (!input.reason().empty())
            err << PROGRAM << ": " << file << " " << input.reason() << "." << std::endl;
        else
            err << refused.str();
        return EXIT_BAD_DATA;
    }
    const std::string title =
        "dynamics of " + std::to_string(summary.runs) + " runs (" + file + ")";
    const std::array<std::string, 1> command{"gnuplot"};
    const ToolResult drawn =
        run_tool(command, dynamics_plot_script(summary, title), plot_path, limits);
    return report_tool_result(drawn, "gnuplot", "gnuplot-nox", plot_path, err);
}

}  // namespace gep
