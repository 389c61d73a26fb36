// The result of every gene a population can hold, computed when the program is built.
//
// Creation fills tails with the terminal and no operator puts anything else there, so such a gene
// is its seven head symbols: 5^7 genes, with only about two thousand distinct results among
// them. A gene's index (its head codes read as a base-5 number, digits in symbol-table order,
// the first position the lowest) leads to a 16-bit result number and that to the shared result,
// so both tables stay in the second-level cache.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "evaluation/evaluation.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"
#include "random/kernel_choice.hpp"

namespace gep {

inline constexpr std::int32_t TABLE_GENE_COUNT = 78125;  // SYMBOL_COUNT ^ HEAD_LENGTH

// The gene with table index `index`: its head spelled from the index, its tail all terminals.
constexpr std::array<char, GENE_LENGTH> table_gene(std::int32_t index) {
    std::array<char, GENE_LENGTH> gene{};
    gene.fill(SYMBOL_TABLE.characters[SYMBOL_COUNT - 1]);
    for (std::int32_t position = 0; position < HEAD_LENGTH; ++position, index /= SYMBOL_COUNT)
        gene[static_cast<std::size_t>(position)] = SYMBOL_TABLE.characters[index % SYMBOL_COUNT];
    return gene;
}

// Any gene's result; one outside the table is evaluated on the spot.
GeneResult look_up_gene(GeneSymbols gene);

// The number of distinct results in the table, failure included.
std::size_t distinct_gene_results();

// Flags and linked outputs for a population, equal to those of decoding and the grid walk. Genes
// are read from the code image; only a gene with codes outside the table's (never one that
// creation and breeding make) is read from the symbol image, which must then be in step. The
// linking runs in the kernels given, with the same results in either.
void evaluate_population_by_table(const Population& population, StatusFlags& flags,
                                  ChromosomeOutputTable& outputs,
                                  Kernels kernels = chosen_kernels());

// The same, reading the results of genes known from before from `known` and noting there the
// results of the others.
void evaluate_population_by_table(const Population& population, GeneKnowledge& known,
                                  StatusFlags& flags, ChromosomeOutputTable& outputs,
                                  Kernels kernels);

}  // namespace gep
