/*
 * Writes the report header, keeps each generation's best chromosome and restores it as the elite,
 * decodes a chromosome for display, and decides whether a run succeeded; the generation loop calls
 * these each cycle. run_experiment runs a whole experiment with the cached evaluator.
 */
#include "app/experiment.hpp"

#include <iomanip>

namespace gep {

void write_header(ReportFile& report) {
    std::ostream& file = report.stream();
    // Each line ends through report.end_line() rather than a newline on the stream, so ReportFile
    // decides the line ending; two calls in a row leave a blank line.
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

void restore_elite(std::int32_t generation, const GenerationRecords& records,
                   Population& population) {
    // Needs generation of at least 1, since it reads the previous record; chromosome 0's first
    // CHROMOSOME_LENGTH positions are overwritten in both the symbol and the code images.
    const auto& best = records[generation - 1].best_chromosome;
    for (std::int32_t p = 0; p < CHROMOSOME_LENGTH; ++p) {
        population.symbols[p] = best[p];
        symbol_to_code(best[p], population.codes[p]);
    }
}

void record_generation(std::int32_t generation, const PopulationStatistics& statistics,
                       const SymbolImage& symbols, GenerationRecords& records) {
    GenerationRecord& record = records[generation];
    record.best_fitness = statistics.best_fitness;
    // The symbol image stores chromosomes back to back, so the best one starts at best_index ×
    // CHROMOSOME_LENGTH.
    const char* const row = symbols.data() + statistics.best_index * CHROMOSOME_LENGTH;
    std::copy_n(row, CHROMOSOME_LENGTH, record.best_chromosome.begin());
}

void write_exclusion_notice(ReportFile& report) {
    // Windows-1252: c cedilla, a tilde, i acute.
    report.stream() << "Popula\xE7\xE3o exclu\xED"
                       "da!";
    report.end_line();
    report.end_line();
}

ChromosomeGrids decode_chromosome(const SymbolImage& symbols, std::int32_t chromosome) {
    ChromosomeGrids grids;
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        // image_position(chromosome, g, 0) is where gene g starts; each span covers exactly
        // GENE_LENGTH symbols.
        decode_gene(std::span<const char, GENE_LENGTH>(
                        symbols.data() + image_position(chromosome, g, 0), GENE_LENGTH),
                    grids[g]);
    }
    return grids;
}

bool run_succeeded(const GenerationRecords& records) {
    for (const GenerationRecord& record : records) {
        // Only an exact match with MAX_FITNESS counts; generations never reached keep the 0.0 left
        // by the reset of the records.
        if (record.best_fitness == MAX_FITNESS) return true;
    }
    return false;
}

int run_experiment(std::uint32_t seed, std::istream& in, std::ostream& out, std::ostream& err) {
    // One evaluator serves the whole experiment, so its gene cache lasts across all runs.
    CachedEvaluator evaluate;
    return run_experiment_with(seed, in, out, err, evaluate);
}

}  // namespace gep
