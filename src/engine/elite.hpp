// Keeping a generation's best chromosome and restoring it as the next generation's chromosome 0,
// written once over either form of sizes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/run_result.hpp"
#include "evaluation/fitness.hpp"
#include "genome/genome.hpp"

namespace gep {

// The last record's chromosome as codes, with what evaluation knew of its genes: arrays for the
// fixed sizes, lists of the plan's lengths for the run-time ones.
template <class Sizes>
struct Elite {
    std::conditional_t<Sizes::FIXED, std::array<SymbolCode, CHROMOSOME_LENGTH>,
                       std::vector<SymbolCode>>
        codes{};
    std::conditional_t<Sizes::FIXED, std::array<std::int32_t, GENES_PER_CHROMOSOME>,
                       std::vector<std::int32_t>>
        known{};
};

// Chromosome 0 of the code and symbol images, and what is known of its genes, become the last
// record's chromosome.
template <class Sizes>
void restore_elite(const Sizes& sizes, const Elite<Sizes>& elite, const RunTally& tally,
                   SymbolCode* codes, char* symbols, std::int32_t* known) {
    std::copy_n(elite.known.data(), sizes.genes(), known);
    std::copy_n(tally.last_chromosome().data(), sizes.length(), symbols);
    std::copy_n(elite.codes.data(), sizes.length(), codes);
}

// Records the best chromosome into the run's tally and the elite, bringing its row of the symbol
// image in step first (`translate(chromosome)`).
template <class Sizes, typename Translate>
void record_best(const Sizes& sizes, std::int32_t generation,
                 const PopulationStatistics& statistics, const SymbolCode* codes,
                 const char* symbols, const std::int32_t* known, Translate translate,
                 Elite<Sizes>& elite, RunTally& tally) {
    const std::int32_t length = sizes.length();
    const std::int32_t genes = sizes.genes();
    const std::int64_t start = std::int64_t{statistics.best_index} * length;
    translate(statistics.best_index);
    tally.record(generation, statistics.best_fitness,
                 std::span<const char>(symbols + start, static_cast<std::size_t>(length)));
    if constexpr (!Sizes::FIXED) {
        elite.codes.resize(static_cast<std::size_t>(length));
        elite.known.resize(static_cast<std::size_t>(genes));
    }
    std::copy_n(codes + start, length, elite.codes.data());
    std::copy_n(known + std::int64_t{statistics.best_index} * genes, genes, elite.known.data());
}

}  // namespace gep
