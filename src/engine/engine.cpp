#include "engine/engine.hpp"

#include <algorithm>

namespace gep {

void restore_elite(const EliteRecord& elite, const RunTally& tally, Population& population) {
    std::copy_n(elite.known.begin(), GENES_PER_CHROMOSOME, population.known.begin());
    std::copy_n(tally.last_chromosome().begin(), CHROMOSOME_LENGTH, population.symbols.begin());
    std::copy_n(elite.codes.begin(), CHROMOSOME_LENGTH, population.codes.begin());
}

void record_generation(std::int32_t generation, const PopulationStatistics& statistics,
                       Population& population, EliteRecord& elite, RunTally& tally) {
    translate_chromosome(population.codes, population.symbols, statistics.best_index);
    const char* const row = population.symbols.data() + statistics.best_index * CHROMOSOME_LENGTH;
    tally.record(generation, statistics.best_fitness,
                 std::span<const char>(row, CHROMOSOME_LENGTH));
    std::copy_n(chromosome_row(FixedSizes{}, population.codes.data(), statistics.best_index),
                CHROMOSOME_LENGTH, elite.codes.begin());
    std::copy_n(population.known.begin() + statistics.best_index * GENES_PER_CHROMOSOME,
                GENES_PER_CHROMOSOME, elite.known.begin());
}

void FixedEngine::run(std::uint32_t seed, SeedResults& results) {
    HeadlessFrontend headless;
    run(seed, headless, results);
}

std::int32_t count_solved(const SeedResults& results) {
    return static_cast<std::int32_t>(
        std::count_if(results.begin(), results.end(),
                      [](const RunResult& run) { return run.solved_at.has_value(); }));
}

}  // namespace gep
