#include "console/console_frontend.hpp"

#include <fstream>
#include <iomanip>

namespace gep {

void write_header(ReportFile& report) {
    std::ostream& file = report.stream();
    file << "Number of runs: " << RUN_COUNT;
    report.end_line();
    file << "Number of generations: " << GENERATION_COUNT;
    report.end_line();
    file << "Population size: " << POPULATION_SIZE;
    report.end_line();
    file << "Maximum fitness: " << MAX_FITNESS;
    report.end_line();
    report.end_line();
    file << "Fitness cases: ";
    report.end_line();
    file << "terminal a     f(a)";
    report.end_line();
    for (std::int32_t i = 0; i < FITNESS_CASE_COUNT; ++i) {
        file << std::setw(7) << FITNESS_CASES.inputs[i] << "\t"
             << "  " << FITNESS_CASES.targets[i];
        report.end_line();
    }
    report.end_line();
    file << "Function and terminal set: ";
    report.end_line();
    for (const char symbol : SYMBOL_TABLE.characters)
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
    const std::ofstream second_handle(file_name_, std::ios::app);
    if (!second_handle.is_open()) write_open_failure(out_, file_name_);
}

bool ConsoleFrontend::first_solution(const SymbolImage& symbols, std::int32_t best_index) {
    const auto row = std::span<const char, IMAGE_LENGTH>(symbols)
                         .subspan(best_index * CHROMOSOME_LENGTH)
                         .first<CHROMOSOME_LENGTH>();
    return report_solution(decode_chromosome(row), report_, in_, out_);
}

int run_console_experiment(std::uint32_t seed, std::istream& in, std::ostream& out,
                           std::ostream& err) {
    TableEvaluator evaluate;
    return run_console_experiment_with(seed, in, out, err, evaluate);
}

}  // namespace gep
