// Layout of a population and the constant tables every stage shares.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace gep {

inline constexpr std::int32_t RUN_COUNT = 100;
inline constexpr std::int32_t GENERATION_COUNT = 100;
inline constexpr std::int32_t POPULATION_SIZE = 60;
inline constexpr std::int32_t GENES_PER_CHROMOSOME = 6;
inline constexpr std::int32_t HEAD_LENGTH = 7;
inline constexpr std::int32_t TAIL_LENGTH = 8;
inline constexpr std::int32_t GENE_LENGTH = HEAD_LENGTH + TAIL_LENGTH;
inline constexpr std::int32_t CHROMOSOME_LENGTH = GENES_PER_CHROMOSOME * GENE_LENGTH;
inline constexpr std::int32_t IMAGE_LENGTH = POPULATION_SIZE * CHROMOSOME_LENGTH;
inline constexpr std::int32_t FUNCTION_COUNT = 4;
inline constexpr std::int32_t TERMINAL_COUNT = 1;
inline constexpr std::int32_t SYMBOL_COUNT = FUNCTION_COUNT + TERMINAL_COUNT;
inline constexpr std::int32_t FITNESS_CASE_COUNT = 10;
inline constexpr std::int32_t SELECTION_RANGE = 100;
inline constexpr std::int32_t MAX_FITNESS = FITNESS_CASE_COUNT * SELECTION_RANGE;

// Every function takes two arguments, so a tail of HEAD_LENGTH + 1 terminals always suffices.
static_assert(TAIL_LENGTH == HEAD_LENGTH * (2 - 1) + 1);

// Codes are bytes, so a chromosome fits in 90 bytes and both images stay in the first-level
// cache. Every code image, of either form of sizes, has spare codes after its last gene, so that
// any gene or row can be read (never changed) a chunk of sixteen codes at a time; they mean
// nothing.
using SymbolCode = std::uint8_t;
inline constexpr std::int32_t IMAGE_SPARE = 16;
using CodeImage = std::array<SymbolCode, IMAGE_LENGTH + IMAGE_SPARE>;
using SymbolImage = std::array<char, IMAGE_LENGTH>;
// One classic chromosome's symbols.
using ChromosomeSymbols = std::array<char, CHROMOSOME_LENGTH>;

// Per gene of a population, chromosome by chromosome: the number of its result in the gene
// table while the gene is unchanged since it was looked up, or -1. Breeding carries it with
// the genes it keeps whole, so that evaluation looks up only genes that changed.
inline constexpr std::int32_t POPULATION_GENE_COUNT = POPULATION_SIZE * GENES_PER_CHROMOSOME;
using GeneKnowledge = std::array<std::int32_t, POPULATION_GENE_COUNT>;
inline constexpr GeneKnowledge NOTHING_KNOWN = [] {
    GeneKnowledge known{};
    known.fill(-1);
    return known;
}();

inline constexpr SymbolCode TERMINAL_CODE = FUNCTION_COUNT + 1;

struct SymbolTable {
    std::array<char, SYMBOL_COUNT> characters;
    std::array<SymbolCode, SYMBOL_COUNT> codes;
};

inline constexpr SymbolTable SYMBOL_TABLE{{'*', '+', '-', '/', 'a'}, {1, 2, 3, 4, 5}};

// A lookup without a match leaves the destination untouched, so both take it by reference.
constexpr void code_to_symbol(SymbolCode code, char& destination) {
    for (std::int32_t j = 0; j < SYMBOL_COUNT; ++j) {
        if (SYMBOL_TABLE.codes[j] == code) {
            destination = SYMBOL_TABLE.characters[j];
            return;
        }
    }
}

constexpr void symbol_to_code(char symbol, SymbolCode& destination) {
    for (std::int32_t j = 0; j < SYMBOL_COUNT; ++j) {
        if (SYMBOL_TABLE.characters[j] == symbol) {
            destination = SYMBOL_TABLE.codes[j];
            return;
        }
    }
}

// symbol_to_code for every byte; 0, no code, for bytes that are not symbols.
inline constexpr std::array<SymbolCode, 256> CODE_OF_SYMBOL = [] {
    std::array<SymbolCode, 256> codes{};
    for (std::int32_t byte = 0; byte < 256; ++byte)
        symbol_to_code(static_cast<char>(byte), codes[static_cast<std::size_t>(byte)]);
    return codes;
}();

constexpr bool is_terminal_symbol(char symbol) {
    for (std::int32_t j = FUNCTION_COUNT; j < SYMBOL_COUNT; ++j) {
        if (SYMBOL_TABLE.characters[j] == symbol) return true;
    }
    return false;
}

struct FitnessCases {
    std::array<double, FITNESS_CASE_COUNT> inputs;
    std::array<double, FITNESS_CASE_COUNT> targets;
};

// Targets of 5a^4 + 4a^3 + 3a^2 + 2a + 1, kept as constants rather than computed.
inline constexpr FitnessCases FITNESS_CASES{
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {15, 129, 547, 1593, 3711, 7465, 13539, 22737, 35983, 54321}};

inline constexpr std::array<std::int32_t, 3> RIS_LENGTH_TABLE{1, 2, 3};
inline constexpr std::array<std::int32_t, 3> IS_LENGTH_TABLE{1, 2, 3};

constexpr std::int32_t image_position(std::int32_t chromosome, std::int32_t gene,
                                      std::int32_t offset) {
    return chromosome * CHROMOSOME_LENGTH + gene * GENE_LENGTH + offset;
}

// Brings the symbol image in step with the code image.
void translate_codes(const CodeImage& codes, SymbolImage& symbols);

// The same for chromosome c's row alone.
void translate_chromosome(const CodeImage& codes, SymbolImage& symbols, std::int32_t c);

// True when every symbol is one of `*+-/a` and every tail holds only terminals, which is what
// breeding guarantees and what makes every gene a complete tree.
bool is_well_formed_chromosome(std::span<const char, CHROMOSOME_LENGTH> chromosome);

}  // namespace gep
