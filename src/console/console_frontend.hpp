// The console program's front-end: the dialogue, the report file, the drawing and the question.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "console/report_file.hpp"
#include "console/solution_report.hpp"
#include "engine/engine.hpp"
#include "system/exit_status.hpp"

namespace gep {

// The 21 lines that describe the experiment.
void write_header(ReportFile& report);

void write_exclusion_notice(ReportFile& report);

// The console line for a report file that cannot be opened for appending.
void write_open_failure(std::ostream& console, const std::string& file_name);

// Takes part in an experiment the way the console program does.
class ConsoleFrontend {
  public:
    ConsoleFrontend(const std::string& file_name, ReportFile& report, std::istream& in,
                    std::ostream& out)
        : file_name_(file_name), report_(report), in_(in), out_(out) {}

    void run_started(std::int32_t run);
    // The report file is opened a second time, without writing, before every population.
    void creating_population();
    bool first_solution(const SymbolImage& symbols, std::int32_t best_index);
    void run_abandoned() { write_exclusion_notice(report_); }

  private:
    const std::string& file_name_;
    ReportFile& report_;
    std::istream& in_;
    std::ostream& out_;
};

// A whole program start: prompt, header, 100 runs, success rate. Returns the exit status.
template <typename Evaluator>
int run_console_experiment_with(std::uint32_t seed, std::istream& in, std::ostream& out,
                                std::ostream& err, Evaluator& evaluate) {
    out << "Enter file name: " << std::flush;
    std::string name;
    in >> name;
    ReportFile report(name);
    if (!report.opened()) write_open_failure(out, name);
    write_header(report);

    ConsoleFrontend frontend(name, report, in, out);
    auto state = std::make_unique<ExperimentState>();
    auto results = std::make_unique<ExperimentResults>();
    int status = EXIT_COMPLETED;
    if (run_experiment(seed, *state, frontend, evaluate, *results) == ExperimentOutcome::Declined) {
        status = EXIT_DECLINED;
    } else {
        report.stream() << "Success rate: " << count_solved(*results) * 0.01;
        report.end_line();
    }
    if (!report.close_kept_everything()) {
        err << "Unable to write to " << name << "." << std::endl;
        if (status == EXIT_COMPLETED) status = EXIT_OUTPUT_LOST;
    }
    // The report file is the record, so a console that refused the dialogue is only noted now.
    if (!out.flush()) {
        err << "Unable to write to standard output." << std::endl;
        if (status == EXIT_COMPLETED) status = EXIT_OUTPUT_LOST;
    }
    return status;
}

int run_console_experiment(std::uint32_t seed, std::istream& in, std::ostream& out,
                           std::ostream& err);

}  // namespace gep
