#include "engine/engine.hpp"

#include <algorithm>

namespace gep {

void restore_elite(std::int32_t generation, const GenerationRecords& records,
                   Population& population) {
    const GenerationRecord& best = records[generation - 1];
    std::copy_n(best.best_known.begin(), GENES_PER_CHROMOSOME, population.known.begin());
    std::copy_n(best.best_chromosome.begin(), CHROMOSOME_LENGTH, population.symbols.begin());
    std::copy_n(best.best_codes.begin(), CHROMOSOME_LENGTH, population.codes.begin());
}

void record_generation(std::int32_t generation, const PopulationStatistics& statistics,
                       Population& population, GenerationRecords& records) {
    GenerationRecord& record = records[generation];
    record.best_fitness = statistics.best_fitness;
    translate_chromosome(population.codes, population.symbols, statistics.best_index);
    const char* const row = population.symbols.data() + statistics.best_index * CHROMOSOME_LENGTH;
    std::copy_n(row, CHROMOSOME_LENGTH, record.best_chromosome.begin());
    std::copy_n(chromosome_row(population.codes, statistics.best_index), CHROMOSOME_LENGTH,
                record.best_codes.begin());
    std::copy_n(population.known.begin() + statistics.best_index * GENES_PER_CHROMOSOME,
                GENES_PER_CHROMOSOME, record.best_known.begin());
}

RunResult summarize_run(const GenerationRecords& records, std::int32_t recorded) {
    RunResult result;
    for (std::int32_t g = 0; g < recorded; ++g) {
        const GenerationRecord& record = records[g];
        result.best_fitness = std::max(result.best_fitness, record.best_fitness);
        if (!result.solved_at && record.best_fitness == MAX_FITNESS) result.solved_at = g;
    }
    if (result.solved_at) {
        result.best_chromosome = records[*result.solved_at].best_chromosome;
    } else if (recorded > 0) {
        result.best_chromosome = records[recorded - 1].best_chromosome;
    }
    return result;
}

void Engine::run(std::uint32_t seed, ExperimentResults& results) {
    HeadlessFrontend headless;
    run(seed, headless, results);
}

std::int32_t count_solved(const ExperimentResults& results) {
    return static_cast<std::int32_t>(
        std::count_if(results.begin(), results.end(),
                      [](const RunResult& run) { return run.solved_at.has_value(); }));
}

}  // namespace gep
