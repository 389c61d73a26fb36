// Running a sweep: its points one after another, each a study into its own CSV in one folder,
// so that a stopped sweep resumes point by point and its points can be shared out like shards.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "study/study.hpp"
#include "sweep/sweep_plan.hpp"
#include "system/output_file.hpp"

namespace gep {

struct SweepOptions {
    SeedRange seeds;  // every point runs the same seeds
    unsigned jobs = 1;
    std::string folder;                // the points' CSVs, created when missing
    std::optional<std::size_t> point;  // run this point of the plan only
    bool progress = false;
    bool dynamics = false;  // each point's dynamics into FOLDER/dynamics/ under its CSV's name
    std::vector<NamedFile> inputs;  // what the sweep reads, which no point's file may be
};

// The folder that holds the points' dynamics files.
std::string dynamics_folder(const std::string& folder);

struct SweepOutcome {
    int status = 0;  // EXIT_COMPLETED when every point ran or was found complete
    // The counts of each point run, in plan order (only the one given with `point`).
    std::vector<StudyCounts> counts;
};

// Creates the folder, and its dynamics folder when asked for, where missing; a name taken by
// anything but a folder is refused. EXIT_COMPLETED, or the status after one line on `err`.
int make_sweep_folders(const SweepOptions& options, std::ostream& err);

// Checks the folder and every point's files, then runs the points; errors and the
// interruption notice on `err`.
SweepOutcome run_sweep(const SweepPlan& plan, const SweepOptions& options, std::ostream& err,
                       const std::atomic<bool>& stop);

}  // namespace gep
