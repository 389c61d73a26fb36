// Evaluation straight from the symbol image, with every distinct gene computed only once.
//
// A gene's outputs and its failure depend on its own fifteen symbols alone, and selection copies
// most genes unchanged from one generation to the next, so a cache keyed by the gene's symbols
// answers most lookups. Results are bit for bit those of decoding and the grid walk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "genome/evaluation.hpp"
#include "genome/genome.hpp"

namespace gep {

using GeneSymbols = std::span<const char, GENE_LENGTH>;

struct GeneResult {
    bool failed;
    CaseValues outputs;  // all 0.0 when failed
};

// The literal answer for one gene: decoded into its grid and walked case by case.
GeneResult evaluate_gene_by_grid(GeneSymbols gene);

// A gene's outputs over the ten cases, or its failure. Genes of the symbol table's characters
// take a direct path; any other bytes go through decoding and the grid walk.
GeneResult evaluate_gene_symbols(GeneSymbols gene);

class GeneCache {
  public:
    GeneCache();
    const GeneResult& lookup(GeneSymbols gene);

  private:
    static constexpr std::uint32_t INDEX_BITS = 13;
    struct Entry {
        // The fifteen symbols as two overlapping eight-byte words.
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        GeneResult result;
    };
    using Table = std::array<Entry, std::size_t{1} << INDEX_BITS>;
    struct TableDeleter {
        void operator()(Table* table) const;
    };
    std::unique_ptr<Table, TableDeleter> entries_;
};

// Flags and linked outputs for a population, equal to those of decoding and the grid walk.
void evaluate_population_cached(const SymbolImage& symbols, GeneCache& cache, StatusFlags& flags,
                                ChromosomeOutputTable& outputs);

}  // namespace gep
