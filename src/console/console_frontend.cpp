/*
 * Writes the report file of the console program and drives its dialogue. write_header,
 * write_exclusion_notice and write_success_rate lay out the report, and ConsoleFrontend receives a
 * run's events and writes to the report, the console and the question. run_console_experiment puts
 * an ExperimentRunner inside run_console_program. Each report line ends through
 * ReportFile::end_line, which flushes it. close_report changes only a successful status into
 * EXIT_OUTPUT_LOST when a write was lost.
 */
#include "console/console_frontend.hpp"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include "engine/experiment_runner.hpp"
#include "system/output_file.hpp"

namespace gep {

void write_header(ReportFile& report, const Experiment& experiment) {
    std::ostream& file = report.stream();
    file << "Number of runs: " << experiment.runs;
    report.end_line();
    file << "Number of generations: " << experiment.generations;
    report.end_line();
    file << "Population size: " << experiment.population;
    report.end_line();
    file << "Maximum fitness: " << experiment.max_fitness();
    report.end_line();
    report.end_line();
    file << "Fitness cases: ";
    report.end_line();
    file << "terminal";
    std::string names;
    // Variables are single characters. For variables x and y the heading reads "terminal x y
    // f(x,y)".
    for (const char v : experiment.variables) {
        file << ' ' << v;
        if (!names.empty()) names += ',';
        names += v;
    }
    file << "     f(" << names << ")";
    report.end_line();
    for (const ExperimentCase& c : experiment.cases) {
        // Each case's values are padded to width 7 and separated by tabs, and the target follows
        // after two spaces.
        for (std::size_t v = 0; v < c.value_count(); ++v)
            file << std::setw(7) << c.value(v) << "\t";
        file << "  " << c.target;
        report.end_line();
    }
    report.end_line();
    file << "Function and terminal set: ";
    report.end_line();
    for (const char symbol : experiment.symbols())
        file << symbol << "  ";
    report.end_line();
    report.end_line();
}

void write_exclusion_notice(ReportFile& report) {
    // Windows-1252: c cedilla, a tilde, i acute.
    report.stream() << "Popula\xE7\xE3o exclu\xED"
                       "da!";
    report.end_line();
    report.end_line();
}

void write_open_failure(std::ostream& console, const std::string& file_name) {
    console << "Unable to open " << file_name << " for appending." << std::endl;
}

void ConsoleFrontend::run_started(std::int32_t run) {
    out_ << "Run N: " << run << std::endl;
}

void ConsoleFrontend::creating_population() {
    // The handle is closed when it leaves scope. A failure only prints the console line, and the
    // run goes on.
    const std::ofstream second_handle(file_name_, std::ios::app);
    if (!second_handle.is_open()) write_open_failure(out_, file_name_);
}

void write_success_rate(ReportFile& report, std::int32_t solved, std::int32_t runs) {
    // The quotient first, in double at run time: for 100 runs it is the double nearest 0.01.
    const double share = 1.0 / runs;
    report.stream() << "Success rate: " << solved * share;
    report.end_line();
}

bool ConsoleFrontend::first_solution(std::span<const char> symbols, std::int32_t best_index) {
    const auto length = static_cast<std::size_t>(experiment_.chromosome_length());
    // The symbol image holds every chromosome back to back. For a length of 10, index 3 takes
    // symbols 30 to 39.
    const auto row = symbols.subspan(static_cast<std::size_t>(best_index) * length, length);
    std::vector<std::string> drawing = draw_expression_tree(experiment_, row);
    if (experiment_.linear_scaling)
        drawing.push_back(scaling_line(experiment_, std::string_view(row.data(), row.size())));
    // The user's answer goes back to the caller: false after n or N.
    return report_solution(drawing, experiment_.max_fitness(), report_, in_, out_);
}

int close_report(ReportFile& report, const std::string& name, std::ostream& out, std::ostream& err,
                 int status) {
    // Only a status of EXIT_COMPLETED is changed, so EXIT_DECLINED survives a lost write and is
    // still reported.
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

std::optional<std::string> input_named(const std::string& name, const InputFiles& inputs) {
    for (const std::string& input : inputs) {
        // The input is returned as it was listed, so the usage message can name both it and the
        // typed name.
        if (same_file(name, input)) return input;
    }
    return std::nullopt;
}

int run_console_experiment(std::uint32_t seed, std::istream& in, std::ostream& out,
                           std::ostream& err, const Experiment& experiment,
                           const InputFiles& inputs) {
    return run_console_program(
        experiment, in, out, err,
        [&](ConsoleFrontend& frontend) -> std::optional<std::int32_t> {
            ExperimentRunner runner(experiment);
            SolvedCount results;
            // Any outcome other than Completed gives no count. run_console_program then ends with
            // EXIT_DECLINED and writes no success rate.
            if (runner.run(seed, frontend, results) != ExperimentOutcome::Completed)
                return std::nullopt;
            return results.solved;
        },
        inputs);
}

}  // namespace gep
