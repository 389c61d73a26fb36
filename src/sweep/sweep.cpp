/*
 * Prepares a sweep's output folders and runs the chosen points in plan order, each as one study
 * whose CSV, and dynamics file when asked for, carry the point's file name. run_sweep makes the
 * folders first, then checks every chosen point's files against the sweep's inputs, and only then
 * starts the first study, so a clash is reported before any point runs.
 */
#include "sweep/sweep.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "system/exit_status.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

// The folder itself (its parent must exist); a name taken by anything but a folder is refused.
int make_folder(const std::string& folder, std::ostream& err) {
    std::error_code error;
    // is_directory follows a symbolic link, so a link to an existing folder is accepted as the
    // folder.
    if (std::filesystem::is_directory(folder, error)) return EXIT_COMPLETED;
    // symlink_status does not follow links: a regular file, a dangling link or any other entry
    // under the name is refused as a usage error.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        err << "gep-study: --out " << folder << " is not a folder." << std::endl;
        return EXIT_USAGE;
    }
    // create_directory makes one level only, so a missing parent fails here with the system's
    // reason and EXIT_OUTPUT_LOST.
    if (!std::filesystem::create_directory(folder, error)) {
        err << "gep-study: cannot create the folder " << folder << ": " << error.message() << "."
            << std::endl;
        return EXIT_OUTPUT_LOST;
    }
    return EXIT_COMPLETED;
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

int make_sweep_folders(const SweepOptions& options, std::ostream& err) {
    const int status = make_folder(options.folder, err);
    // The dynamics folder is made only after the main folder succeeds, since it lives inside it.
    if (status != EXIT_COMPLETED || !options.dynamics) return status;
    return make_folder(dynamics_folder(options.folder), err);
}

std::string dynamics_folder(const std::string& folder) {
    return in_folder(folder, "dynamics");
}

SweepOutcome run_sweep(const SweepPlan& plan, const SweepOptions& options, std::ostream& err,
                       const std::atomic<bool>& stop) {
    SweepOutcome outcome;
    std::vector<std::size_t> selected;
    // With a point given, only that index runs; otherwise every index from 0, in plan order.
    if (options.point) {
        selected.push_back(*options.point);
    } else {
        for (std::size_t p = 0; p < plan.points.size(); ++p)
            selected.push_back(p);
    }
    outcome.status = make_sweep_folders(options, err);
    if (outcome.status != EXIT_COMPLETED) return outcome;
    // Every point's files are checked before the first point runs.
    std::vector<NamedOutput> outputs;
    for (const std::size_t p : selected) {
        const std::string& name = plan.points[p].file_name;
        outputs.push_back({"--out", in_folder(options.folder, name), OutputMode::InPlace});
        if (options.dynamics)
            outputs.push_back({"--dynamics", in_folder(dynamics_folder(options.folder), name)});
    }
    outcome.status = check_outputs("gep-study", options.inputs, outputs, err);
    if (outcome.status != EXIT_COMPLETED) return outcome;

    for (const std::size_t p : selected) {
        const SweepPoint& point = plan.points[p];
        // Progress counts from 1 against the whole plan: index 2 of a five-point plan prints
        // "point 3 of 5".
        if (options.progress)
            err << "point " << p + 1 << " of " << plan.points.size() << ": " << point_label(point)
                << std::endl;
        StudyOptions study;
        study.experiment = point.experiment;
        study.seeds = options.seeds;
        study.jobs = options.jobs;
        study.csv_path = in_folder(options.folder, point.file_name);
        study.progress = options.progress;
        if (options.dynamics)
            study.dynamics_path = in_folder(dynamics_folder(options.folder), point.file_name);
        StudyOutcome done = run_study(study, err, stop);
        // The first point that does not complete ends the sweep with its status; counts of the
        // points before it stay in the outcome.
        if (done.status != EXIT_COMPLETED) {
            outcome.status = done.status;
            return outcome;
        }
        outcome.counts.push_back(std::move(done.counts));
    }
    return outcome;
}

}  // namespace gep
