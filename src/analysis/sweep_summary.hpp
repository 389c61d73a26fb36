// A sweep's summary: one row per point, with the success rate and its Wilson interval, the
// effort and the mean generation of the first success; as a table, JSON, CSV and a plot of the
// curves.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/plot.hpp"
#include "analysis/statistics.hpp"
#include "experiment/experiment.hpp"
#include "study/study_counts.hpp"
#include "study/study_files.hpp"

namespace gep {

struct SweepRow {
    std::vector<std::string> values;  // of the varied settings, as TOML text
    Experiment experiment;
    StudySummary summary;
    // The mean first perfect generation of the solved runs; empty when none was solved.
    std::optional<double> mean_solved_generation;
};

struct SweepSummary {
    std::vector<std::string> keys;  // the varied settings
    std::vector<SweepRow> rows;
    std::string title;  // names the base experiment and the seeds, for the plot
};

// One point's row: its counts summarized with its population, and its seeds.
SweepRow sweep_row(std::vector<std::string> values, const Experiment& experiment,
                   const StudyCounts& counts, SeedIntervals seeds);

// The summary of study groups read from files: the varied settings are those in which the
// groups' experiments differ, and the rows are ordered by their values (as numbers where they
// are numbers), the first setting first.
SweepSummary summarize_groups(std::span<const StudyGroup> groups);

// The plot's title: the varied settings, the base experiment with its --set settings, and the
// seeds ("seeds 1..50"). The experiment file is named as given when relative; an absolute path
// as seen from the working folder when it lies below it, else by its file name alone.
std::string sweep_title(const std::vector<std::string>& keys,
                        const std::optional<std::string>& experiment_file,
                        const std::vector<std::string>& settings, const std::string& seeds);

// "seeds 1..50" or "seeds 1..20, 31..40": the seeds every row holds, or "seeds differ by point".
std::string seeds_caption(const SweepSummary& summary);

void write_sweep_table(const SweepSummary& summary, std::ostream& out);
std::string sweep_json(const SweepSummary& summary);
// One line per point: the varied settings, then the figures, empty where there is none.
std::string sweep_csv(const SweepSummary& summary);
// gnuplot: the success rate with its Wilson band over the first setting (one curve per value of
// the second), and the effort on a log scale below it.
std::string sweep_plot_script(const SweepSummary& summary);

struct SweepOutputs {
    std::optional<std::string> json_path;
    std::optional<std::string> csv_path;
    std::optional<std::string> plot_path;
    ToolLimits plot_limits{PLOT_TIME_LIMIT};
};

// The table on `out`, then the files asked for. Returns the exit status.
int report_sweep(const SweepSummary& summary, const SweepOutputs& outputs, std::ostream& out,
                 std::ostream& err);

}  // namespace gep
