// Evaluation straight from the codes, with every distinct expressed gene computed only once.
//
// A gene's outputs and its failure depend on its expressed symbols alone, and selection copies
// most genes unchanged from one generation to the next, so a cache keyed by the expressed
// K-expression answers most lookups. Results are bit for bit those of the grid walk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "genome/evaluation.hpp"
#include "genome/genome.hpp"

namespace gep {

struct GeneResult {
    bool failed = false;
    CaseValues outputs{};
};

// The expressed symbols of a gene packed three bits each, root first; never 0, as codes are.
std::uint64_t expressed_key(std::span<const SymbolCode, GENE_LENGTH> gene);

// Evaluates a gene of codes 1..5 over the ten cases.
GeneResult evaluate_gene_codes(std::span<const SymbolCode, GENE_LENGTH> gene);

class GeneCache {
  public:
    GeneCache();
    const GeneResult& lookup(std::span<const SymbolCode, GENE_LENGTH> gene);

  private:
    static constexpr std::uint32_t INDEX_BITS = 13;
    struct Entry {
        std::uint64_t key = 0;
        GeneResult result;
    };
    std::unique_ptr<std::array<Entry, std::size_t{1} << INDEX_BITS>> entries_;
};

// Flags and linked outputs for a population, equal to those of decoding and the grid walk.
void evaluate_population_cached(const CodeImage& codes, GeneCache& cache, StatusFlags& flags,
                                ChromosomeOutputTable& outputs);

}  // namespace gep
