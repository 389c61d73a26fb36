// Genes are K-expressions: level-order listings of trees, laid out here level by level.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "genome/genome.hpp"

namespace gep {

inline constexpr std::int32_t GRID_LEVELS = 8;
inline constexpr std::int32_t GRID_SLOTS = 8;
inline constexpr char EMPTY_CELL = '#';

using LevelGrid = std::array<std::array<char, GRID_SLOTS>, GRID_LEVELS>;
using ValueGrid = std::array<std::array<double, GRID_SLOTS>, GRID_LEVELS>;
using ChromosomeGrids = std::array<LevelGrid, GENES_PER_CHROMOSOME>;
using PopulationGrids = std::array<ChromosomeGrids, POPULATION_SIZE>;
using PopulationValueGrids =
    std::array<std::array<ValueGrid, GENES_PER_CHROMOSOME>, POPULATION_SIZE>;

// Arity of every function character that decoding and evaluation know; -1 for any other byte.
// Only four of them occur in genomes, but all of them decode and evaluate.
inline constexpr std::array<std::int8_t, 256> FUNCTION_ARITY = [] {
    std::array<std::int8_t, 256> arity{};
    arity.fill(-1);
    for (unsigned char f : {'Q', 'F', 'T', 'E', 'L', 'S', 'C', 'N', 'I'})
        arity[f] = 1;
    for (unsigned char f : {'*', '/', '%', 'P', '+', '-'})
        arity[f] = 2;
    return arity;
}();

constexpr std::int32_t function_arity(char symbol) {
    return FUNCTION_ARITY[static_cast<unsigned char>(symbol)];
}

// Decodes one gene into its grid, which it first empties. Reads stay inside the gene and writes
// inside the grid whatever the bytes, so a malformed gene yields a truncated tree, not a fault.
void decode_gene(std::span<const char, GENE_LENGTH> gene, LevelGrid& grid);

// Decodes every gene of a population and resets every value grid.
void decode_population(const SymbolImage& symbols, PopulationGrids& grids,
                       PopulationValueGrids& values);

// Level `level` of a grid: its symbols in slot order, up to the first empty cell.
std::span<const char> grid_level(const LevelGrid& grid, std::int32_t level);

// Decodes one chromosome's six genes, for the drawing of a solution.
ChromosomeGrids decode_chromosome(std::span<const char, CHROMOSOME_LENGTH> chromosome);

}  // namespace gep
