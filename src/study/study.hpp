// A study: one experiment run for every seed of a range, in parallel, into a resumable CSV.
//
// The room of running studies: the scheduler, the study file with its lock and resume, the CSV
// format and its reading back. What is learnt from the counts lives in analysis/.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"
#include "study/study_counts.hpp"
#include "study/study_range.hpp"

namespace gep {

struct StudyOptions {
    Experiment experiment;  // every seed runs this experiment
    SeedRange seeds;
    unsigned jobs = 1;
    std::optional<std::string> csv_path;
    bool progress = false;  // redraw a progress line on the error stream
    // Every recorded generation of every run, as DYNAMICS_CSV_HEADER says, written whole when the
    // study completes. The seeds already in the CSV are run again for theirs.
    std::optional<std::string> dynamics_path;
};

inline constexpr std::string_view DYNAMICS_CSV_HEADER =
    "seed,run,generation,best_fitness,average_fitness\n";

// The most rows of the dynamics file one seed may have (runs x generations): each is held in
// memory until that seed's runs are whole, some 30 bytes a row.
inline constexpr std::int64_t MAX_DYNAMICS_ROWS = 10'000'000;

struct StudyOutcome {
    int status = 0;      // EXIT_COMPLETED when every seed of the range was run or found in the file
    StudyCounts counts;  // the seeds of the range, when completed
};

// Runs the study; errors and the interruption notice on `err`. Setting `stop` ends it promptly,
// keeping every seed's runs already written.
StudyOutcome run_study(const StudyOptions& options, std::ostream& err,
                       const std::atomic<bool>& stop);

}  // namespace gep
