/*
 * Checks that decode_gene lays a gene's tree into a LevelGrid one level per row, that cells no
 * node fills hold the empty marker and bytes past the tree change nothing, that decode_population
 * puts each gene of the symbol image into its own grid and resets the value grids, and that random
 * bytes decode to grids holding only known cells. decode turns a gene string into a grid, and
 * levels reads each row back as a string, so that expected trees can be written as text.
 */
#include "evaluation/decoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "random/random_source.hpp"

namespace gep {
namespace {

// The string must be exactly one gene long: the fixed-extent span reads GENE_LENGTH bytes from it
// whatever its size.
LevelGrid decode(const std::string& gene) {
    EXPECT_EQ(gene.size(), static_cast<std::size_t>(GENE_LENGTH));
    LevelGrid grid;
    decode_gene(std::span<const char, GENE_LENGTH>(gene.data(), GENE_LENGTH), grid);
    return grid;
}

// Levels that hold no node come back as empty strings, so every expected list below has
// GRID_LEVELS entries.
std::vector<std::string> levels(const LevelGrid& grid) {
    std::vector<std::string> result;
    for (int level = 0; level < GRID_LEVELS; ++level) {
        const auto symbols = grid_level(grid, level);
        result.emplace_back(symbols.begin(), symbols.end());
    }
    return result;
}

// In the first gene each level's width follows the arities above it: '+' takes "*a", '*' takes
// "-a", '-' takes "a/", '/' takes "aa", so 9 symbols are read. A terminal root ends the tree at
// once, and the chain of 'Q's fills every level down to a terminal.
TEST(DecodeGene, LaysTreesOutLevelByLevel) {
    using Levels = std::vector<std::string>;
    const struct {
        std::string gene;
        Levels expected;
    } cases[] = {
        {"+*a-aa/aaaaaaaa", {"+", "*a", "-a", "a/", "aa", "", "", ""}},
        {"aaaaaaaaaaaaaaa", {"a", "", "", "", "", "", "", ""}},
        {"*******aaaaaaaa", {"*", "**", "****", "aaaaaaaa", "", "", "", ""}},
        {"**a*a*aaaaaaaaa", {"*", "*a", "*a", "*a", "aa", "", "", ""}},
        {"QQQQQQQaaaaaaaa", {"Q", "Q", "Q", "Q", "Q", "Q", "Q", "a"}},
        {"a*******aaaaaaa", {"a", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levels(decode(c.gene)), c.expected) << c.gene;
}

TEST(DecodeGene, EmptyCellsHoldHashAndUnreadTailDoesNotMatter) {
    const LevelGrid grid = decode("+*a-aa/aaaaaaaa");
    // Rows have a fixed width; for the first gene row 1 holds "*a" and six '#' marks, and row 7
    // holds no node at all.
    EXPECT_EQ(std::string(grid[1].begin(), grid[1].end()), "*a######");
    EXPECT_EQ(std::string(grid[7].begin(), grid[7].end()), "########");
    // Positions 9 to 14 lie after the tree; what they hold changes nothing.
    EXPECT_EQ(decode("+*a-aa/aa*/-+Q%"), grid);
}

TEST(DecodePopulation, EachGeneStartsAtItsOwnPosition) {
    SymbolImage symbols;
    symbols.fill('a');
    const std::string gene = "+*a-aa/aaaaaaaa";
    // Only chromosome 59, gene 5 gets the tree; every other gene is all 'a' and decodes to a lone
    // terminal, as gene 4's first level shows.
    std::copy(gene.begin(), gene.end(), symbols.begin() + image_position(59, 5, 0));
    auto grids = std::make_unique<PopulationGrids>();
    auto values = std::make_unique<PopulationValueGrids>();
    (*values)[3][2][0][0] = 5.0;
    decode_population(symbols, *grids, *values);
    EXPECT_EQ((*grids)[59][5], decode(gene));
    EXPECT_EQ(levels((*grids)[59][4])[0], "a");
    EXPECT_EQ((*values)[3][2][0][0], 0.0);
}

// Any bytes at all, functions in the tail and unknown characters included, must decode and
// evaluate without leaving the gene or the grids (run this under the sanitizers too).
TEST(DecodeGene, ArbitraryBytesStayInBounds) {
    // The explicit length keeps the NUL byte in the alphabet; '#', 'x' and NUL are neither
    // functions nor the terminal.
    const std::string alphabet("QFTEL*/%P+-a#x\0", 15);
    RandomSource random(77);
    for (int round = 0; round < 20000; ++round) {
        std::string gene(GENE_LENGTH, ' ');
        for (char& symbol : gene) {
            // Nine picks in ten come from the alphabet, the rest are any byte from next_random cut
            // to a char.
            const int pick = random.random_in_range(0, 99);
            symbol = pick < 90 ? alphabet[pick % alphabet.size()]
                               : static_cast<char>(random.next_random());
        }
        const LevelGrid grid = decode(gene);
        for (const auto& level : grid) {
            for (const char cell : level) {
                // Every cell must be empty, the terminal, or a symbol for which function_arity
                // gives no negative value, whatever bytes went in.
                EXPECT_TRUE(cell == EMPTY_CELL || cell == 'a' || function_arity(cell) >= 0) << gene;
            }
        }
        ValueGrid values{};
        // The terminal value runs through 1 to 10 by round; evaluate_gene's answer is not checked,
        // only that it runs.
        load_terminals(grid, values, 1 + round % 10);
        evaluate_gene(grid, values);
    }
}

}  // namespace
}  // namespace gep
