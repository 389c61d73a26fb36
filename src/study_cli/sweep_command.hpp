// gep-study's sweep and dynamics-plot subcommands, once their arguments are parsed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/sweep_summary.hpp"
#include "experiment/experiment.hpp"
#include "study/study_range.hpp"

namespace gep {

struct SweepRequest {
    std::optional<std::string> experiment_file;
    std::vector<std::string> settings;
    std::vector<std::string> variations;  // each KEY=V1,V2,... or KEY=FIRST:LAST:STEP
    SeedRange seeds;
    unsigned jobs = 1;
    std::string folder;
    std::optional<std::size_t> point;
    bool list_points = false;
    bool progress = false;
    bool dynamics = false;
    SweepOutputs outputs;
};

// Why `workers` engines of the experiment (one a worker thread) cannot fit in this machine's
// memory, naming the settings behind the most of it; nothing when they fit.
std::optional<std::string> memory_refused(const Experiment& experiment, std::uint64_t workers);

// Installs nothing: the caller sets the stop handlers before calling. Returns the exit status.
int sweep_command(const SweepRequest& request, std::ostream& out, std::ostream& err,
                  const std::atomic<bool>& stop);

// `sweep summarize`: the summary of the point files the operands hold.
int sweep_summarize_command(const std::vector<std::string>& operands, const SweepOutputs& outputs,
                            std::ostream& out, std::ostream& err);

// `dynamics-plot`: the plot of a dynamics file.
int dynamics_plot_command(const std::string& file, const std::string& plot_path,
                          const ToolLimits& limits, std::ostream& err);

}  // namespace gep
