// Evaluation of one gene straight from its symbols, bit for bit the result of decoding and the
// grid walk.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace gep
