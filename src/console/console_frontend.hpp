// The console program's front-end: the dialogue, the report file, the drawing and the question.
//
// The room of `gep`: its command line, the dialogue and the report file, for the classic
// experiment and any other alike.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "console/report_file.hpp"
#include "console/solution_report.hpp"
#include "engine/engine.hpp"
#include "experiment/experiment.hpp"
#include "system/exit_status.hpp"

namespace gep {

// The lines that describe the experiment: runs, generations, population, maximum fitness, the
// cases and the symbols.
void write_header(ReportFile& report, const Experiment& experiment = CLASSIC_EXPERIMENT);

void write_exclusion_notice(ReportFile& report);

// The console line for a report file that cannot be opened for appending.
void write_open_failure(std::ostream& console, const std::string& file_name);

// The report file's last line: the share of solved runs, as count x (1.0 / runs).
void write_success_rate(ReportFile& report, std::int32_t solved, std::int32_t runs);

// Takes part in an experiment the way the console program does.
class ConsoleFrontend {
  public:
    ConsoleFrontend(const Experiment& experiment, const std::string& file_name, ReportFile& report,
                    std::istream& in, std::ostream& out)
        : experiment_(experiment), file_name_(file_name), report_(report), in_(in), out_(out) {}

    void run_started(std::int32_t run);
    // The report file is opened a second time, without writing, before every population.
    void creating_population();
    bool first_solution(std::span<const char> symbols, std::int32_t best_index);
    void run_abandoned() { write_exclusion_notice(report_); }

  private:
    const Experiment& experiment_;
    const std::string& file_name_;
    ReportFile& report_;
    std::istream& in_;
    std::ostream& out_;
};

// The closing checks of a program start: a report file or console that lost a write turns
// status 0 into EXIT_OUTPUT_LOST, with a line on `err`.
int close_report(ReportFile& report, const std::string& name, std::ostream& out, std::ostream& err,
                 int status);

// A whole program start of `experiment`: prompt, report file and header, the runs that `run`
// makes through the front-end it is given, then the success rate and the closing checks. `run`
// returns the number of solved runs, or nothing when the user declined at the question. Returns
// the exit status.
// The files an experiment was read from, which the report must never be written into.
using InputFiles = std::vector<std::string>;

// The input `name` would write into, if any; the report is appended, so naming one would
// corrupt it.
std::optional<std::string> input_named(const std::string& name, const InputFiles& inputs);

template <typename Run>
int run_console_program(const Experiment& experiment, std::istream& in, std::ostream& out,
                        std::ostream& err, Run run, const InputFiles& inputs = {}) {
    out << "Enter file name: " << std::flush;
    std::string name;
    in >> name;
    if (const auto input = input_named(name, inputs)) {
        out << std::endl;
        err << "gep: " << name << ": is the input " << *input
            << "; the report would be written into it" << std::endl;
        return EXIT_USAGE;
    }
    ReportFile report(name);
    if (!report.opened()) write_open_failure(out, name);
    write_header(report, experiment);

    ConsoleFrontend frontend(experiment, name, report, in, out);
    int status = EXIT_COMPLETED;
    if (const std::optional<std::int32_t> solved = run(frontend)) {
        write_success_rate(report, *solved, experiment.runs);
    } else {
        status = EXIT_DECLINED;
    }
    return close_report(report, name, out, err, status);
}

// A whole classic program start on the compiled engine with `evaluate`.
template <PopulationEvaluator Evaluator>
int run_console_experiment_with(std::uint32_t seed, std::istream& in, std::ostream& out,
                                std::ostream& err, Evaluator& evaluate) {
    return run_console_program(
        CLASSIC_EXPERIMENT, in, out, err,
        [&](ConsoleFrontend& frontend) -> std::optional<std::int32_t> {
            CompiledEngine<Evaluator&> engine(evaluate);
            SolvedCount results;
            if (engine.run(seed, frontend, results) != ExperimentOutcome::Completed)
                return std::nullopt;
            return results.solved;
        });
}

// A whole program start of `experiment`, run as ExperimentRunner chooses.
int run_console_experiment(std::uint32_t seed, std::istream& in, std::ostream& out,
                           std::ostream& err, const Experiment& experiment = CLASSIC_EXPERIMENT,
                           const InputFiles& inputs = {});

}  // namespace gep
