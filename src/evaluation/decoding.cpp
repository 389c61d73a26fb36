#include "evaluation/decoding.hpp"

namespace gep {

void decode_gene(std::span<const char, GENE_LENGTH> gene, LevelGrid& grid) {
    for (auto& level : grid)
        level.fill(EMPTY_CELL);

    std::int32_t p = 0;
    std::int32_t expected = 1;
    for (std::int32_t level = 0; level < GRID_LEVELS && expected > 0; ++level) {
        std::int32_t placed = 0;
        std::int32_t children = 0;
        for (std::int32_t slot = 0; slot < GRID_SLOTS && placed < expected; ++slot) {
            // A well-formed gene always ends inside itself; a malformed one is cut off here.
            if (p >= GENE_LENGTH) return;
            const char symbol = gene[p++];
            if (is_terminal_symbol(symbol)) {
                grid[level][slot] = symbol;
                ++placed;
            } else if (const std::int32_t arity = function_arity(symbol); arity >= 0) {
                grid[level][slot] = symbol;
                ++placed;
                children += arity;
            }
        }
        expected = children;
    }
}

void decode_population(const SymbolImage& symbols, PopulationGrids& grids,
                       PopulationValueGrids& values) {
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
        decode_gene(chromosome.subspan(g * GENE_LENGTH).first<GENE_LENGTH>(), grids[g]);
    }
    return grids;
}

}  // namespace gep
