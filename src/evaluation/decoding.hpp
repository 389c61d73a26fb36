// Genes are K-expressions: level-order listings of trees, laid out here level by level, for
// either form of sizes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/experiment.hpp"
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

// Breadth first, level by level into a grid of `size` levels of `size` slots: a terminal
// (`is_terminal`) or a function takes the next slot of its level, `place(level, slot, symbol)`;
// any other byte uses up its position in the gene and its slot, and leaves the slot as it was. A
// gene too short for its tree is cut off. The one decoding of both forms of sizes.
template <typename IsTerminal, typename Place>
void decode_levels(std::span<const char> gene, std::int32_t size, IsTerminal is_terminal,
                   Place place) {
    const auto length = static_cast<std::int32_t>(gene.size());
    std::int32_t p = 0;
    std::int32_t expected = 1;
    for (std::int32_t level = 0; level < size && expected > 0; ++level) {
        std::int32_t placed = 0;
        std::int32_t children = 0;
        for (std::int32_t slot = 0; slot < size && placed < expected; ++slot) {
            // A well-formed gene always ends inside itself; a malformed one is cut off here.
            if (p >= length) return;
            const char symbol = gene[p++];
            if (is_terminal(symbol)) {
                place(level, slot, symbol);
                ++placed;
            } else if (const std::int32_t arity = function_arity(symbol); arity >= 0) {
                place(level, slot, symbol);
                ++placed;
                children += arity;
            }
        }
        expected = children;
    }
}

// A gene's level grid for head h, of any experiment: h+1 levels of h+1 slots, EMPTY_CELL where
// nothing stands.
struct LevelCells {
    std::int32_t size = 0;  // levels and slots alike
    std::vector<char> cells;
    char at(std::int32_t level, std::int32_t slot) const { return cells[level * size + slot]; }
};

// A gene of head `head` decoded; `terminals` are the experiment's terminal characters.
LevelCells decode_gene_cells(std::int32_t head, std::span<const char> gene,
                             std::string_view terminals);

// One gene's tree, level by level: the symbols of each level from slot 0, as the drawing needs.
std::vector<std::string> gene_levels(const Experiment& experiment, std::span<const char> gene);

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
