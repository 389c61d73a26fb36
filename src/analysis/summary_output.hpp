// A study's summary as users read it: the console table, the JSON file and the effort plot.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "analysis/plot.hpp"
#include "analysis/statistics.hpp"
#include "experiment/experiment.hpp"

namespace gep {

struct SummaryOutputs {
    std::optional<std::string> json_path;
    std::optional<std::string> plot_path;
    ToolLimits plot_limits{PLOT_TIME_LIMIT};  // for gnuplot
};

// The summary as a short aligned table for the console.
void write_summary_table(const StudySummary& summary, std::ostream& out);

// The summary as JSON text (keys as in the table, null where a figure is empty).
std::string summary_json(const StudySummary& summary,
                         const Experiment& experiment = CLASSIC_EXPERIMENT);

// One line on `err` for a table lost on standard output, for the reason `error` (errno then);
// the status to end with.
int refuse_lost_table(int error, std::ostream& err);

// The table on `out`, then the JSON and the plot where asked for. Returns the exit status.
int report_summary(const StudySummary& summary, const Experiment& experiment,
                   const SummaryOutputs& outputs, std::ostream& out, std::ostream& err);

}  // namespace gep
