// The keys the result cache finds a gene's result by: a gene's head (one terminal) or whole gene
// (several) read as an index into a table, or packed into a word for a map. Each is computed for
// a batch of genes without a branch per code; a gene that is not a head of symbols over a tail of
// terminals gets no key.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "genome/genome.hpp"

namespace gep {

// Genes of up to this many codes are checked and packed from two 16-byte words.
inline constexpr std::int32_t WORD_PACKED_LENGTH = 32;

// What a gene's two words are checked against: per position, the lowest and highest
// code a plain gene holds there (any byte past the gene), and which bytes are head codes.
struct WordBounds {
    alignas(16) std::array<std::uint8_t, WORD_PACKED_LENGTH> lowest{};
    alignas(16) std::array<std::uint8_t, WORD_PACKED_LENGTH> highest{};
    alignas(16) std::array<std::uint8_t, 16> head_nibbles{};
};

// What turns a gene into its key: head h, gene length, symbol count, the weight of each keyed
// position, and the first terminal's code.
struct KeyShape {
    std::int32_t head = 0;
    std::int32_t length = 0;
    std::uint32_t symbols = 0;
    std::vector<std::uint32_t> weights;
    std::uint32_t first_terminal = 0;  // F+1
    // With one terminal and genes of at most WORD_PACKED_LENGTH codes, their bounds.
    WordBounds words;
};

// The bounds of a shape with one terminal, whose genes are at most WORD_PACKED_LENGTH long.
WordBounds word_bounds(const KeyShape& shape);

// The index of a gene that has none.
inline constexpr std::uint64_t NO_HEAD_INDEX = ~std::uint64_t{0};

// Heads of up to this many codes fit a packed key, four bits a code.
inline constexpr std::int32_t PACKED_HEAD_LIMIT = 16;

// Genes of the fixed sizes with five symbols, one of them the terminal: 5^7 heads.
inline constexpr std::int32_t FIXED_GENE_KEYS = 78125;

namespace fixed_keys {

// What the head's codes weigh beyond its digits, each digit being its code less one.
inline constexpr std::int32_t HEAD_OF_ONES = 1 + 5 + 25 + 125 + 625 + 3125 + 15625;

// Per position of a gene read as sixteen bytes (the last one is the code after it): the lowest
// and highest code a table gene holds there.
alignas(16) inline constexpr std::array<std::uint8_t, 16> LOWEST_CODE = {1, 1, 1, 1, 1, 1, 1, 5,
                                                                         5, 5, 5, 5, 5, 5, 5, 0};
alignas(16) inline constexpr std::array<std::uint8_t, 16> HIGHEST_CODE = {5, 5, 5, 5, 5, 5, 5, 5,
                                                                          5, 5, 5, 5, 5, 5, 5, 255};

// The index of a gene of the fixed sizes in `*+-/a`, or any five symbols with one terminal: its
// head codes minus one as base-5 digits, the first the lowest (the weights of the result
// cache's head index). At least
// FIXED_GENE_KEYS when the gene is not a head of codes 1 to 5 over a tail of terminals. Reads
// the code after the gene too, which weighs nothing.
inline std::int32_t fixed_gene_index(const SymbolCode* gene) {
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gene));
    const __m128i lowest = _mm_load_si128(reinterpret_cast<const __m128i*>(LOWEST_CODE.data()));
    const __m128i highest = _mm_load_si128(reinterpret_cast<const __m128i*>(HIGHEST_CODE.data()));
    const __m128i clamped = _mm_max_epu8(_mm_min_epu8(codes, highest), lowest);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(clamped, codes)) != 0xFFFF) return FIXED_GENE_KEYS;
    // The head as one word of bytes, the tail's first code dropped. Each multiply adds every
    // other field to its neighbour times a weight, and the sums stay too small to carry: pairs
    // of codes (x5), pairs of pairs (x25), the two halves (x625).
    const std::uint64_t head =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(codes)) & 0x00FFFFFFFFFFFFFFu;
    const std::uint64_t pairs = (head * (1 << 8 | 5)) >> 8 & 0x00FF00FF00FF00FFu;
    const std::uint64_t quads = (pairs * (1 << 16 | 25)) >> 16 & 0x0000FFFF0000FFFFu;
    const std::uint64_t sum = (quads * (std::uint64_t{1} << 32 | 625)) >> 32;
    return static_cast<std::int32_t>(sum) - HEAD_OF_ONES;
}

}  // namespace fixed_keys

using fixed_keys::fixed_gene_index;

// Every gene's index into the table (`which` numbers the genes of `codes`), or NO_HEAD_INDEX.
using KeyIndexer = void (*)(const SymbolCode* codes, std::span<const std::int32_t> which,
                            const KeyShape& shape, std::uint64_t* heads);

// With one terminal: the indexer of heads, compiled for the length when it is short (its genes
// then checked as words against the shape's `words`), the fixed sizes' read as one word when
// there are five symbols.
KeyIndexer head_indexer(std::int32_t head, std::int32_t length, std::uint32_t symbols);

// With several terminals: the index of the whole gene, its tail checked to hold terminals only.
void index_genes(const SymbolCode* codes, std::span<const std::int32_t> which,
                 const KeyShape& shape, std::uint64_t* heads);

// The heads packed four bits a code, or 0 for a gene that is not a head followed by terminals.
void pack_heads(const SymbolCode* codes, std::span<const std::int32_t> which, const KeyShape& shape,
                std::uint64_t* keys);

// The same keys as pack_heads, each gene read as two 16-byte words and checked against the
// shape's `words` at once. Reads up to 32 bytes from a gene's start, within the image and its
// spare codes when the gene is at least 16 codes long, else 16.
void pack_heads_in_words(const SymbolCode* codes, std::span<const std::int32_t> which,
                         const KeyShape& shape, std::uint64_t* keys);

// With several terminals: the whole gene packed `bits` a code (codes start at 1, so no key is
// 0), or 0 for a gene that is not a head followed by terminals.
void pack_genes(const SymbolCode* codes, std::span<const std::int32_t> which, const KeyShape& shape,
                std::int32_t bits, std::uint64_t* keys);

}  // namespace gep
