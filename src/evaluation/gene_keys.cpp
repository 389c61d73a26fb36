/*
 * Turns the genes named by `which` into 64-bit keys or indexes, one per entry, where gene which[k]
 * starts which[k] * length codes into `codes`. Every routine also checks the gene's shape. Head
 * codes must lie in 1..symbols. Tail codes must equal `symbols` in the head forms, or lie in
 * first_terminal..symbols in the whole-gene forms. A gene that fails gets NO_HEAD_INDEX or the key
 * 0. head_indexer picks a reader by head, length and symbol count: the fixed-size one, one
 * compiled for a single shape, or one reading the shape at run time.
 */
#include "evaluation/gene_keys.hpp"

#include <array>
#include <utility>

namespace gep {

namespace {

// Eight bytes below 16 packed four bits each, the first the lowest.
std::uint64_t nibbles_of(std::uint64_t bytes) {
    // Example: bytes 1 to 8, first lowest, give 0x87654321. Each step joins neighbouring fields
    // into one twice as wide, and the mask drops the copies that the shift leaves behind.
    bytes = (bytes | bytes >> 4) & 0x00FF00FF00FF00FFU;
    bytes = (bytes | bytes >> 8) & 0x0000FFFF0000FFFFU;
    return (bytes | bytes >> 16) & 0x00000000FFFFFFFFU;
}

// Whether every byte of `codes` lies within its position's bounds.
bool within(__m128i codes, const std::uint8_t* lowest, const std::uint8_t* highest) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(lowest));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(highest));
    // Clamping a byte into its bounds changes it exactly when it lies outside them, so a full
    // equality mask means every byte is within. The aligned loads need the bound tables on 16-byte
    // boundaries.
    const __m128i clamped = _mm_max_epu8(_mm_min_epu8(codes, high), low);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(clamped, codes)) == 0xFFFF;
}

// Whether a gene's codes lie within their positions' bounds, read as one word, or two when the
// gene is longer than 16 codes.
bool within_words(const SymbolCode* gene, const WordBounds& bounds, bool two_words) {
    // The loads take 16 or 32 bytes whatever the gene's length; word_bounds gives positions past
    // the gene the bounds 0..255, so any bytes after the gene pass.
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gene));
    bool plain = within(first, bounds.lowest.data(), bounds.highest.data());
    if (two_words) {
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gene + 16));
        plain &= within(second, bounds.lowest.data() + 16, bounds.highest.data() + 16);
    }
    return plain;
}

// Heads up to this long get an indexer compiled for their length, for both tails.
constexpr std::int32_t COMPILED_HEADS = 16;

// The head indexes of the genes numbered `which`. Head and Length 0: read from the shape at
// run time.
template <std::int32_t Head, std::int32_t Length>
void index_heads(const SymbolCode* codes, std::span<const std::int32_t> which,
                 const KeyShape& shape, std::uint64_t* heads) {
    const std::int32_t head = Head != 0 ? Head : shape.head;
    const std::int32_t length = Length != 0 ? Length : shape.length;
    // 32-bit arithmetic: a head index is below 2^20, and an odd gene's is not used.
    const std::uint32_t symbols = shape.symbols;
    const std::uint32_t* weights = shape.weights.data();
    // For a compiled length that fits the words, the bounds test replaces the per-position checks;
    // other lengths and run-time shapes take the loop below.
    if constexpr (Length != 0 && Length <= WORD_PACKED_LENGTH) {
        for (std::size_t k = 0; k < which.size(); ++k) {
            const SymbolCode* gene = codes + std::int64_t{which[k]} * Length;
            std::uint32_t index = 0;
            for (std::int32_t p = 0; p < Head; ++p)
                index += (static_cast<std::uint32_t>(gene[p]) - 1U) * weights[p];
            heads[k] = within_words(gene, shape.words, Length > 16) ? index : NO_HEAD_INDEX;
        }
        return;
    }
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * length;
        // Odd genes are rare, so they are gathered without a branch per position.
        std::uint32_t odd = 0;
        std::uint32_t index = 0;
        for (std::int32_t p = 0; p < head; ++p) {
            const std::uint32_t digit = static_cast<std::uint32_t>(gene[p]) - 1U;
            // Subtracting 1 wraps a code of 0 to the largest unsigned value, so one comparison
            // rejects both 0 and any code above `symbols`.
            odd |= static_cast<std::uint32_t>(digit >= symbols);
            index += digit * weights[p];
        }
        for (std::int32_t p = head; p < length; ++p)
            odd |= static_cast<std::uint32_t>(gene[p]) ^ symbols;
        heads[k] = odd != 0 ? NO_HEAD_INDEX : index;
    }
}

// A list of unary functions only has a tail of 1, any other a tail of head + 1.
template <std::int32_t... H>
constexpr std::array<KeyIndexer, sizeof...(H)> unary_indexers(
    std::integer_sequence<std::int32_t, H...> /*heads*/) {
    return {&index_heads<H + 1, H + 2>...};
}

template <std::int32_t... H>
constexpr std::array<KeyIndexer, sizeof...(H)> binary_indexers(
    std::integer_sequence<std::int32_t, H...> /*heads*/) {
    // Head H + 1 gets length 2H + 3, twice the head plus one; for example, H = 4 gives
    // index_heads<5, 11>, a head of 5 and a tail of 6.
    return {&index_heads<H + 1, 2 * H + 3>...};
}

}  // namespace

void index_genes(const SymbolCode* codes, std::span<const std::int32_t> which,
                 const KeyShape& shape, std::uint64_t* heads) {
    const std::uint32_t symbols = shape.symbols;
    const std::uint32_t first_terminal = shape.first_terminal;
    // Unsigned wrap makes the tail test a single comparison: with symbols 8 and first_terminal 6,
    // terminals is 3, so codes 6 to 8 pass, while a 5 becomes 5 - 6, a huge value.
    const std::uint32_t terminals = symbols + 1 - first_terminal;
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        std::uint32_t odd = 0;
        std::uint64_t index = 0;
        for (std::int32_t p = 0; p < shape.length; ++p) {
            const std::uint32_t digit = static_cast<std::uint32_t>(gene[p]) - 1U;
            odd |= static_cast<std::uint32_t>(digit >= symbols);
            // Unlike the head indexers, this sum counts the tail's codes too, and it is taken in
            // 64 bits.
            index += std::uint64_t{digit} * shape.weights[p];
        }
        for (std::int32_t p = shape.head; p < shape.length; ++p)
            odd |= static_cast<std::uint32_t>(
                static_cast<std::uint32_t>(gene[p]) - first_terminal >= terminals);
        heads[k] = odd != 0 ? NO_HEAD_INDEX : index;
    }
}

void pack_heads(const SymbolCode* codes, std::span<const std::int32_t> which, const KeyShape& shape,
                std::uint64_t* keys) {
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        std::uint32_t odd = 0;
        std::uint64_t key = 0;
        for (std::int32_t p = 0; p < shape.head; ++p) {
            const auto code = static_cast<std::uint32_t>(gene[p]);
            odd |= static_cast<std::uint32_t>(code - 1U >= shape.symbols);
            // Each head position takes four bits, the first lowest, and keeps only the code's low
            // nibble, so the key holds at most 16 head codes.
            key |= static_cast<std::uint64_t>(code & 15U) << (4 * p);
        }
        for (std::int32_t p = shape.head; p < shape.length; ++p)
            odd |= static_cast<std::uint32_t>(gene[p]) ^ shape.symbols;
        keys[k] = odd != 0 ? 0 : key;
    }
}

WordBounds word_bounds(const KeyShape& shape) {
    WordBounds bounds;
    for (std::int32_t p = 0; p < WORD_PACKED_LENGTH; ++p) {
        const auto at = static_cast<std::size_t>(p);
        const bool head = p < shape.head;
        const bool gene = p < shape.length;
        // A head code must lie in 1..symbols, a tail code inside the gene must equal `symbols`,
        // and a byte past the gene passes; these match the per-code checks of pack_heads and
        // index_heads.
        bounds.lowest[at] = static_cast<std::uint8_t>(head ? 1 : gene ? shape.symbols : 0);
        bounds.highest[at] = static_cast<std::uint8_t>(gene ? shape.symbols : 255);
        if (p < 16) bounds.head_nibbles[at] = head ? 15 : 0;
    }
    return bounds;
}

void pack_heads_in_words(const SymbolCode* codes, std::span<const std::int32_t> which,
                         const KeyShape& shape, std::uint64_t* keys) {
    const WordBounds& bounds = shape.words;
    const bool two_words = shape.length > 16;
    const __m128i nibbles =
        _mm_load_si128(reinterpret_cast<const __m128i*>(bounds.head_nibbles.data()));
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        const bool plain = within_words(gene, bounds, two_words);
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gene));
        // Masking with head_nibbles keeps only the head bytes' low nibbles, which is what
        // nibbles_of needs. The low eight bytes give the key's bits 0 to 31 and the high eight
        // give bits 32 to 63, the key pack_heads builds.
        const __m128i head = _mm_and_si128(first, nibbles);
        const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(head));
        const auto high =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(head, head)));
        keys[k] = plain ? nibbles_of(low) | nibbles_of(high) << 32 : 0;
    }
}

void pack_genes(const SymbolCode* codes, std::span<const std::int32_t> which, const KeyShape& shape,
                std::int32_t bits, std::uint64_t* keys) {
    const std::uint32_t first_terminal = shape.first_terminal;
    const std::uint32_t terminals = shape.symbols + 1 - first_terminal;
    for (std::size_t k = 0; k < which.size(); ++k) {
        const SymbolCode* gene = codes + std::int64_t{which[k]} * shape.length;
        std::uint32_t odd = 0;
        std::uint64_t key = 0;
        for (std::int32_t p = 0; p < shape.length; ++p) {
            const auto code = static_cast<std::uint32_t>(gene[p]);
            odd |= static_cast<std::uint32_t>(code - 1U >= shape.symbols);
            // Each code shifts the earlier ones up by `bits`, so the first code ends highest: with
            // bits 4, codes 1, 2, 3 give 0x123. Length times bits must fit in 64 for no code to be
            // lost.
            key = key << bits | code;
        }
        for (std::int32_t p = shape.head; p < shape.length; ++p)
            odd |= static_cast<std::uint32_t>(
                static_cast<std::uint32_t>(gene[p]) - first_terminal >= terminals);
        keys[k] = odd != 0 ? 0 : key;
    }
}

namespace {

// The fixed sizes' heads of five symbols, one gene's head read as one word.
void index_fixed_heads(const SymbolCode* codes, std::span<const std::int32_t> which,
                       const KeyShape& /*shape*/, std::uint64_t* heads) {
    for (std::size_t k = 0; k < which.size(); ++k) {
        const std::int32_t index = fixed_gene_index(codes + std::int64_t{which[k]} * GENE_LENGTH);
        // Indexes from FIXED_GENE_KEYS up become NO_HEAD_INDEX, as odd genes do in the other
        // indexers.
        heads[k] = index < FIXED_GENE_KEYS ? static_cast<std::uint64_t>(index) : NO_HEAD_INDEX;
    }
}

}  // namespace

KeyIndexer head_indexer(std::int32_t head, std::int32_t length, std::uint32_t symbols) {
    if (head == HEAD_LENGTH && length == GENE_LENGTH && symbols == SYMBOL_COUNT)
        return &index_fixed_heads;
    static constexpr auto HEADS = std::make_integer_sequence<std::int32_t, COMPILED_HEADS>{};
    static constexpr auto UNARY = unary_indexers(HEADS);
    static constexpr auto BINARY = binary_indexers(HEADS);
    // A head of 1 to 16 with length head + 1 or 2 * head + 1 gets the compiled indexer at head -
    // 1; any other shape reads its sizes at run time.
    if (head >= 1 && head <= COMPILED_HEADS) {
        if (length == head + 1) return UNARY[static_cast<std::size_t>(head - 1)];
        if (length == 2 * head + 1) return BINARY[static_cast<std::size_t>(head - 1)];
    }
    return &index_heads<0, 0>;
}

}  // namespace gep
