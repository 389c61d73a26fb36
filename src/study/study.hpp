// A study: many experiments over a range of seeds, in parallel, into a resumable CSV.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "study/statistics.hpp"

namespace gep {

struct SeedRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;  // at least 1; first + count - 1 stays within 4294967295
};

// FIRST:COUNT, both decimal; empty when malformed, empty, or past the last seed.
std::optional<SeedRange> parse_seed_range(std::string_view text);

struct SummaryOutputs {
    std::optional<std::string> json_path;
    std::optional<std::string> plot_path;
};

struct StudyOptions {
    SeedRange seeds;
    unsigned jobs = 1;
    std::optional<std::string> csv_path;
    SummaryOutputs outputs;
    bool progress = false;  // redraw a progress line on the error stream
};

// Runs the study and reports it: the summary table on `out`, the JSON and plot files, errors on
// `err`. Setting `stop` ends it promptly, keeping every experiment already written. Returns the
// exit status.
int run_study(const StudyOptions& options, std::ostream& out, std::ostream& err,
              const std::atomic<bool>& stop);

// The table on `out`, then the JSON and the plot where asked for. Returns the exit status.
int report_summary(const StudySummary& summary, const SummaryOutputs& outputs, std::ostream& out,
                   std::ostream& err);

}  // namespace gep
