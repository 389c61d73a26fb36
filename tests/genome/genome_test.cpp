/*
 * Tests the fixed genome layout and the creation of the first population. The symbol table maps
 * codes 1..5 to the symbols *, +, -, / and a. Genes have a fixed length of a function root, a head
 * and a tail of terminals. image_position locates a code in the flat image, and translate_codes
 * turns codes into symbols. The creation tests check that genes are well formed and replay the
 * exact order of draws from a same-seeded generator.
 */
#include "genome/genome.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "genome/population.hpp"
#include "random/random_source.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

TEST(SymbolTable, LooksUpBothWaysAndLeavesUnmatchedDestinations) {
    const char symbols[] = {'*', '+', '-', '/', 'a'};
    for (SymbolCode code = 1; code <= 5; ++code) {
        char symbol = '?';
        // Codes 1..5 map in order to '*', '+', '-', '/' and 'a', and each symbol must map back to
        // its code.
        code_to_symbol(code, symbol);
        EXPECT_EQ(symbol, symbols[code - 1]);
        SymbolCode back = 0;
        symbol_to_code(symbol, back);
        EXPECT_EQ(back, code);
    }
    char untouched = '?';
    code_to_symbol(0, untouched);
    // Codes 0 and 6 have no symbol, so the destination keeps its '?'. Likewise an unknown symbol
    // leaves the code at 42.
    code_to_symbol(6, untouched);
    EXPECT_EQ(untouched, '?');
    SymbolCode code = 42;
    symbol_to_code('#', code);
    EXPECT_EQ(code, 42);
}

TEST(GenomeLayout, PositionsAndCases) {
    // A position is chromosome*90 + gene*15 + offset: 13*90 + 4*15 + 4 = 1234. The last position
    // is 59*90 + 5*15 + 14 = 5399.
    EXPECT_EQ(image_position(13, 4, 4), 1234);
    EXPECT_EQ(image_position(59, 5, 14), IMAGE_LENGTH - 1);
    EXPECT_EQ(image_position(1, 0, 0), 90);
    EXPECT_EQ(FITNESS_CASES.inputs[9], 10.0);
    EXPECT_EQ(FITNESS_CASES.targets[9], 54321.0);
    for (int i = 0; i < FITNESS_CASE_COUNT; ++i) {
        // The targets follow the polynomial. For a = 10 it gives 50000+4000+300+20+1 = 54321.
        const double a = FITNESS_CASES.inputs[i];
        EXPECT_EQ(FITNESS_CASES.targets[i],
                  5 * a * a * a * a + 4 * a * a * a + 3 * a * a + 2 * a + 1);
    }
}

TEST(GenomeLayout, TranslationLeavesUnknownCodesAlone) {
    CodeImage codes;
    for (int p = 0; p < IMAGE_LENGTH; ++p)
        codes[p] = 1 + p % 5;
    // Unknown codes early, in the middle, in the last few places, and ones that only a signed
    // or a 3-bit reading would make look valid.
    const std::pair<int, SymbolCode> unknown[] = {
        {2, 0}, {3, 255}, {1000, 128 + 3}, {1001, 6}, {2047, 8 + 5}, {5399, 9}, {5396, 251}};
    for (const auto& [p, code] : unknown)
        codes[p] = code;
    SymbolImage symbols;
    symbols.fill('?');
    translate_codes(codes, symbols);
    for (int p = 0; p < IMAGE_LENGTH; ++p) {
        char expected = '?';
        code_to_symbol(codes[p], expected);
        ASSERT_EQ(symbols[p], expected) << p;
    }
    // Position 1000 holds the unknown code 131, so its '?' must survive translation.
    EXPECT_EQ(symbols[1000], '?');
    EXPECT_EQ(symbols[4], 'a');

    for (int p = 0; p < IMAGE_LENGTH; ++p)
        codes[p] = 5 - p % 5;
    translate_codes(codes, symbols);
    for (int p = 0; p < IMAGE_LENGTH; ++p)
        ASSERT_EQ(symbols[p], "a/-+*"[p % 5]) << p;
}

TEST(CreatePopulation, GenesAreWellFormedAndImagesAgree) {
    for (const std::uint32_t seed : {1u, 7u, 12345u}) {
        RandomSource random(seed);
        Population population;
        create_population(random, population);
        for (int p = 0; p < IMAGE_LENGTH; ++p) {
            const int offset = p % GENE_LENGTH;
            const SymbolCode code = population.codes[p];
            // Offset 0 is the root and must be one of the four functions. The head offsets 1..6
            // may be any of the five symbols, and the tail holds only the terminal.
            if (offset == 0) {
                EXPECT_TRUE(code >= 1 && code <= 4) << p;
            } else if (offset < HEAD_LENGTH) {
                EXPECT_TRUE(code >= 1 && code <= 5) << p;
            } else {
                EXPECT_EQ(code, TERMINAL_CODE) << p;
            }
            char expected = 0;
            code_to_symbol(code, expected);
            EXPECT_EQ(population.symbols[p], expected) << p;
        }
    }
}

// Per block of 60 genes all roots come first, then the heads, and tails take no draw.
TEST(CreatePopulation, DrawOrderFillsBlocksOfConsecutiveGenes) {
    RandomSource random(2718);
    Population population;
    create_population(random, population);

    RandomSource replay(2718);
    // Six blocks of 60 genes of 15 codes make 900 codes a block. In each block, 60 root draws in
    // 1..4 come first, then six head draws in 1..5 for each gene.
    for (int block = 0; block < 6; ++block) {
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(population.codes[block * 900 + i * 15], replay.random_in_range(1, 4));
        }
        for (int i = 0; i < 60; ++i) {
            for (int k = 1; k < 7; ++k) {
                EXPECT_EQ(population.codes[block * 900 + i * 15 + k], replay.random_in_range(1, 5));
            }
        }
    }
    // Equal states show that creation took no draws beyond those replayed; in particular, tails
    // take none.
    EXPECT_EQ(random.state(), replay.state());

    RandomSource again(2718);
    Population same;
    create_population(again, same);
    EXPECT_EQ(same.codes, population.codes);
    EXPECT_EQ(same.symbols, population.symbols);
}

}  // namespace
}  // namespace gep
