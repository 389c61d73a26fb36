// `gep-study sweep` and `sweep summarize`: their options, and the sweep run once they are parsed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/sweep_summary.hpp"
#include "cli/arguments.hpp"
#include "experiment/experiment.hpp"
#include "study/study_range.hpp"
#include "study_cli/study_command.hpp"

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

// `sweep` and `sweep summarize`: a study per point of one or two varied settings.
struct SweepCommandLine {
    StudyCommand& study;
    CLI::App* command;
    SweepRequest request;
    std::string range_text;
    std::string folder;
    std::string json_path;
    std::string csv_path;
    std::string plot_path;
    bool quiet = false;
    std::string point_text;
    CLI::Option* vary_option = nullptr;
    CLI::Option* seeds_option = nullptr;
    CLI::Option* jobs_option = nullptr;
    CLI::Option* out_option = nullptr;
    CLI::Option* json_option = nullptr;
    CLI::Option* csv_option = nullptr;
    CLI::Option* plot_option = nullptr;
    CLI::Option* point_option = nullptr;
    CLI::App* summarize = nullptr;
    std::vector<std::string> summarize_files;
    CLI::Option* summarize_json = nullptr;
    CLI::Option* summarize_csv = nullptr;
    CLI::Option* summarize_plot = nullptr;

    SweepCommandLine(CLI::App& app, StudyCommand& study_options);
    void declare_summarize();
    [[nodiscard]] bool parsed() const { return command->parsed(); }
    void check() const;
    int run();
};

}  // namespace gep
