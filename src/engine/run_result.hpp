// What a run leaves behind, as the engine hands it to front-ends and studies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "genome/genome.hpp"

namespace gep {

enum class ExperimentOutcome { Completed, Declined };

using ChromosomeSymbols = std::array<char, CHROMOSOME_LENGTH>;

struct GenerationRecord {
    double best_fitness = 0.0;
    ChromosomeSymbols best_chromosome{};
    // The same chromosome as codes and what evaluation knew of its genes, which the next
    // generation's elite is restored from.
    std::array<SymbolCode, CHROMOSOME_LENGTH> best_codes{};
    std::array<std::int32_t, GENES_PER_CHROMOSOME> best_known{};
};

using GenerationRecords = std::array<GenerationRecord, GENERATION_COUNT>;

// What one run leaves behind.
struct RunResult {
    // The first generation whose best fitness was MAX_FITNESS; empty when the run never got there.
    std::optional<std::int32_t> solved_at;
    // The highest record of the run.
    double best_fitness = 0.0;
    // The record at solved_at when solved, otherwise the run's last record.
    ChromosomeSymbols best_chromosome{};
};

using ExperimentResults = std::array<RunResult, RUN_COUNT>;

// The number of solved runs of an experiment.
std::int32_t count_solved(const ExperimentResults& results);

}  // namespace gep
