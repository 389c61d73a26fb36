/*
 * Decodes genes into level grids, all through decode_levels. These are the fixed form's square
 * character grids, one per gene of a chromosome or population, and the run-time form's grids of
 * head+1 levels and slots. It also reads a grid's levels back as strings for drawing.
 */
#include "evaluation/decoding.hpp"

namespace gep {

void decode_gene(std::span<const char, GENE_LENGTH> gene, LevelGrid& grid) {
    // Every cell is reset first, so a slot that decode_levels leaves alone reads as EMPTY_CELL
    // rather than as an earlier gene's symbol.
    for (auto& level : grid)
        level.fill(EMPTY_CELL);
    // decode_levels takes one size for levels and slots alike.
    static_assert(GRID_LEVELS == GRID_SLOTS);
    decode_levels(gene, GRID_LEVELS, is_terminal_symbol,
                  [&grid](std::int32_t level, std::int32_t slot, char symbol) {
                      grid[level][slot] = symbol;
                  });
}

LevelCells decode_gene_cells(std::int32_t head, std::span<const char> gene,
                             std::string_view terminals) {
    LevelCells grid;
    grid.size = head + 1;
    grid.cells.assign(static_cast<std::size_t>(grid.size) * grid.size, EMPTY_CELL);
    decode_levels(
        gene, grid.size,
        [terminals](char symbol) {
            // A zero byte is never taken as a terminal, whatever the terminal string holds.
            return symbol != '\0' && terminals.find(symbol) != std::string_view::npos;
        },
        [&grid](std::int32_t level, std::int32_t slot, char symbol) {
            grid.cells[level * grid.size + slot] = symbol;
        });
    return grid;
}

std::vector<std::string> gene_levels(const Experiment& experiment, std::span<const char> gene) {
    const std::string symbols = experiment.symbols();
    const LevelCells grid = decode_gene_cells(
        experiment.head, gene, std::string_view(symbols).substr(experiment.functions.size()));
    std::vector<std::string> levels;
    for (std::int32_t level = 0; level < grid.size; ++level) {
        std::string row;
        // A row ends at its first empty cell, so slots "+a##" give "+a", and anything after a gap
        // is not shown.
        for (std::int32_t slot = 0; slot < grid.size && grid.at(level, slot) != EMPTY_CELL; ++slot)
            row += grid.at(level, slot);
        levels.push_back(row);
    }
    return levels;
}

void decode_population(const SymbolImage& symbols, PopulationGrids& grids,
                       PopulationValueGrids& values) {
    // Value grids are zeroed before decoding, so no value from an earlier population remains.
    for (auto& chromosome : values) {
        for (auto& gene : chromosome) {
            for (auto& level : gene)
                level.fill(0.0);
        }
    }
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c) {
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            const auto gene = std::span<const char, GENE_LENGTH>(
                symbols.data() + image_position(c, g, 0), GENE_LENGTH);
            decode_gene(gene, grids[c][g]);
        }
    }
}

std::span<const char> grid_level(const LevelGrid& grid, std::int32_t level) {
    // A level out of range yields an empty span instead of a read outside the grid.
    if (level < 0 || level >= GRID_LEVELS) return {};
    const auto& row = grid[level];
    std::int32_t count = 0;
    while (count < GRID_SLOTS && row[count] != EMPTY_CELL)
        ++count;
    return {row.data(), static_cast<std::size_t>(count)};
}

ChromosomeGrids decode_chromosome(std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    ChromosomeGrids grids;
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        // Gene g starts g times GENE_LENGTH symbols into the chromosome.
        decode_gene(chromosome.subspan(g * GENE_LENGTH).first<GENE_LENGTH>(), grids[g]);
    }
    return grids;
}

}  // namespace gep
