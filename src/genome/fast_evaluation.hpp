// Evaluation straight from the symbol image, with every possible gene computed once in advance.
//
// A gene's outputs and its failure depend on its own fifteen symbols alone. Results are bit for
// bit those of decoding and the grid walk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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

// The results of every gene a population can hold. Creation fills tails with the terminal and no
// operator puts anything else there, so such a gene is its seven head symbols: 5^7 genes, with
// only about two thousand distinct results among them. Each gene's index (its head read as a
// base-5 number) leads to a 16-bit result number and that to the shared result, so the whole
// table stays in the second-level cache. It depends on nothing but the constant tables and is
// built once per process.
class GeneTable {
  public:
    static constexpr std::int32_t GENE_COUNT = 78125;  // SYMBOL_COUNT ^ HEAD_LENGTH

    // The process's table, built at the first call. Building one takes a few milliseconds.
    static const GeneTable& instance();
    GeneTable();

    // Any gene's result; one outside the table is evaluated on the spot.
    GeneResult lookup(GeneSymbols gene) const;

    // The number of distinct results, failure included.
    std::size_t distinct_results() const { return results_.size(); }

    // Flags and linked outputs for a population, equal to those of decoding and the grid walk.
    void evaluate_population(const SymbolImage& symbols, StatusFlags& flags,
                             ChromosomeOutputTable& outputs) const;

  private:
    std::array<std::uint16_t, GENE_COUNT> result_of_gene_;
    std::vector<GeneResult> results_;  // the failure first
};

}  // namespace gep
