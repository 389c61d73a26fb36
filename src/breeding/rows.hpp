// The moves of codes that breeding is made of, on rows of byte codes of either form of sizes.
// Each is one operation with one meaning; where the sizes are the classic constants it is done
// on whole chunks of sixteen codes, without a loop or a branch on an unpredictable length or
// point, which the tests hold bit for bit against the plain form.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "genome/genome.hpp"
#include "genome/sizes.hpp"

namespace gep {

template <class Sizes>
SymbolCode* chromosome_row(const Sizes& sizes, SymbolCode* codes, std::int32_t c) {
    return codes + std::int64_t{c} * sizes.length();
}

template <class Sizes>
const SymbolCode* chromosome_row(const Sizes& sizes, const SymbolCode* codes, std::int32_t c) {
    return codes + std::int64_t{c} * sizes.length();
}

// Codes are moved sixteen at a time: loops of one code per step cost several times more.
using CodeChunk = std::uint8_t __attribute__((vector_size(16), aligned(1)));
inline constexpr std::int32_t CHUNK_CODES = sizeof(CodeChunk) / sizeof(SymbolCode);

inline CodeChunk load_chunk(const SymbolCode* codes) {
    return *reinterpret_cast<const CodeChunk*>(codes);
}

inline void store_chunk(SymbolCode* codes, CodeChunk chunk) {
    *reinterpret_cast<CodeChunk*>(codes) = chunk;
}

// Where a classic row's 90 codes are read as six chunks: five after one another, the last
// overlapping the fifth so that it ends with the row.
static_assert(CHROMOSOME_LENGTH > 5 * CHUNK_CODES && CHROMOSOME_LENGTH <= 6 * CHUNK_CODES);
inline constexpr std::array<std::int32_t, 6> ROW_CHUNKS = {0,
                                                           CHUNK_CODES,
                                                           2 * CHUNK_CODES,
                                                           3 * CHUNK_CODES,
                                                           4 * CHUNK_CODES,
                                                           CHROMOSOME_LENGTH - CHUNK_CODES};

// A classic gene read as one chunk; the last byte is the code after it (the spare byte after
// an image's last gene), which is kept.
static_assert(GENE_LENGTH == CHUNK_CODES - 1);
inline constexpr CodeChunk GENE_BYTES = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// One chromosome's codes into another row.
template <class Sizes>
void copy_row(const Sizes& sizes, SymbolCode* destination, const SymbolCode* source) {
    if constexpr (Sizes::FIXED) {
        // All six chunks loaded before any is stored.
        CodeChunk chunks[ROW_CHUNKS.size()];
        for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k)
            chunks[k] = load_chunk(source + ROW_CHUNKS[k]);
        for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k)
            store_chunk(destination + ROW_CHUNKS[k], chunks[k]);
    } else {
        // Chunk by chunk, the last one ending with the row; rows of distinct images.
        const std::int32_t length = sizes.length();
        if (length < CHUNK_CODES) {
            std::memcpy(destination, source, static_cast<std::size_t>(length));
            return;
        }
        for (std::int32_t k = 0; k + CHUNK_CODES < length; k += CHUNK_CODES)
            store_chunk(destination + k, load_chunk(source + k));
        store_chunk(destination + length - CHUNK_CODES, load_chunk(source + length - CHUNK_CODES));
    }
}

// Exchanges `count` codes of two stretches that do not overlap, sixteen at a time, in a
// run-time image (sixteen spare codes after its last gene). The last few are exchanged as one
// chunk blended on their places, which writes the codes after them back as they were, where
// the two stretches lie a chunk apart or more; one code at a time where they are closer.
inline void swap_codes(SymbolCode* a, SymbolCode* b, std::int32_t count) {
    std::int32_t k = 0;
    for (; k + CHUNK_CODES <= count; k += CHUNK_CODES) {
        const CodeChunk x = load_chunk(a + k), y = load_chunk(b + k);
        store_chunk(a + k, y);
        store_chunk(b + k, x);
    }
    const std::int32_t rest = count - k;
    if (rest == 0) return;
    if (std::abs(a - b) >= CHUNK_CODES) {
        using Places = std::int8_t __attribute__((vector_size(16)));
        constexpr Places PLACES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        const auto inside = reinterpret_cast<CodeChunk>(PLACES < static_cast<std::int8_t>(rest));
        const CodeChunk x = load_chunk(a + k), y = load_chunk(b + k);
        store_chunk(a + k, (y & inside) | (x & ~inside));
        store_chunk(b + k, (x & inside) | (y & ~inside));
        return;
    }
    for (; k < count; ++k)
        std::swap(a[k], b[k]);
}

// Writes `length` codes that started at `source` into positions at .. at+length-1 of the head
// of the gene at `root` and moves the head from `at` on `length` places right; its last
// `length` codes drop out. Everything written comes from the codes as they were before.
// The run-time sizes' scratch holds the transposon on its way.
template <class Sizes>
void insert_into_head(const Sizes& sizes, typename Sizes::Scratch& scratch, SymbolCode* row,
                      std::int32_t root, std::int32_t at, std::int32_t source,
                      std::int32_t length) {
    if constexpr (Sizes::FIXED) {
        // The head and the first tail code are one little-endian word, so the insertion is
        // shifts and masks: a copy of one to three codes costs a call and mispredicted
        // branches on its length.
        static_assert(HEAD_LENGTH < 8 && IS_LENGTH_TABLE.size() <= 4);
        const auto low_bytes = [](std::int32_t n) { return (std::uint64_t{1} << (8 * n)) - 1; };
        SymbolCode* const head = row + root;
        const std::int32_t a = at - root;  // the head's place of the first new code
        assert(0 <= a && 1 <= length && length <= 4 && a + length < HEAD_LENGTH);
        std::uint64_t old_word;
        std::uint32_t transposon;
        std::memcpy(&old_word, head, sizeof old_word);
        std::memcpy(&transposon, row + source, sizeof transposon);  // within the row: source <= 86
        const std::uint64_t kept = low_bytes(a);
        const std::uint64_t inserted = low_bytes(a + length) & ~kept;
        const std::uint64_t moved = low_bytes(HEAD_LENGTH) & ~low_bytes(a + length);
        const std::uint64_t word = (old_word & (kept | ~low_bytes(HEAD_LENGTH))) |
                                   ((std::uint64_t{transposon} << (8 * a)) & inserted) |
                                   ((old_word << (8 * length)) & moved);
        std::memcpy(head, &word, sizeof word);
    } else if (sizes.head() < CHUNK_CODES) {
        // The same shifts and masks on a head of up to fifteen codes as one 128-bit word: a
        // run-time image has sixteen spare codes after its last gene, so the words read and
        // written past the head stay within it, and the codes past the head are written back
        // as they were.
        __extension__ typedef unsigned __int128 Word;
        const auto low_bytes = [](std::int32_t n) { return (Word{1} << (8 * n)) - 1; };
        const std::int32_t head_length = sizes.head();
        SymbolCode* const head = row + root;
        const std::int32_t a = at - root;
        assert(0 <= a && 1 <= length && a + length <= head_length);
        Word old_word;
        Word transposon;
        std::memcpy(&old_word, head, sizeof old_word);
        std::memcpy(&transposon, row + source, sizeof transposon);
        const Word kept = low_bytes(a);
        const Word inserted = low_bytes(a + length) & ~kept;
        const Word moved = low_bytes(head_length) & ~low_bytes(a + length);
        const Word word = (old_word & (kept | ~low_bytes(head_length))) |
                          ((transposon << (8 * a)) & inserted) |
                          ((old_word << (8 * length)) & moved);
        std::memcpy(head, &word, sizeof word);
    } else {
        // The transposon first: it may lie in the stretch the head moves over.
        std::vector<SymbolCode>& transposon = scratch.transposon;
        transposon.assign(row + source, row + source + length);
        std::copy_backward(row + at, row + root + sizes.head() - length, row + root + sizes.head());
        std::copy(transposon.begin(), transposon.end(), row + at);
    }
}

// The gene that lands at place g when gene t moves to the front.
constexpr std::int32_t gene_landing_at(std::int32_t g, std::int32_t t) {
    return g == 0 ? t : g <= t ? g - 1 : g;
}

// Gene t moves to the front; genes 0 .. t-1 each move one gene back.
template <class Sizes>
void move_gene_to_front(const Sizes& sizes, SymbolCode* row, std::int32_t t) {
    if constexpr (Sizes::FIXED) {
        // Every gene loaded as one chunk before any is stored, then each place stored whole
        // from the gene that lands there, without a branch or a loop on t; the byte after the
        // row is put back.
        CodeChunk genes[GENES_PER_CHROMOSOME];
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g)
            genes[g] = load_chunk(row + g * GENE_LENGTH);
        const CodeChunk after_row = genes[GENES_PER_CHROMOSOME - 1];
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            CodeChunk chunk = genes[gene_landing_at(g, t)];
            // Each chunk's last byte spills into the next place, which the next store
            // overwrites; the last one's would land after the row.
            if (g == GENES_PER_CHROMOSOME - 1)
                chunk = (chunk & GENE_BYTES) | (after_row & ~GENE_BYTES);
            store_chunk(row + g * GENE_LENGTH, chunk);
        }
    } else {
        std::rotate(row, row + std::int64_t{t} * sizes.gene_length(),
                    row + std::int64_t{t + 1} * sizes.gene_length());
    }
}

// What is known of a chromosome's genes after move_gene_to_front(row, t).
template <class Sizes>
void move_known_gene_to_front(const Sizes& sizes, std::int32_t* known, std::int32_t t) {
    if constexpr (Sizes::FIXED) {
        std::array<std::int32_t, GENES_PER_CHROMOSOME> old;
        std::copy_n(known, GENES_PER_CHROMOSOME, old.begin());
        for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g)
            known[g] = old[gene_landing_at(g, t)];
    } else {
        (void)sizes;
        std::rotate(known, known + t, known + t + 1);
    }
}

// Exchanges the codes of two rows from `point` to the row's end.
template <class Sizes>
void swap_row_ends(const Sizes& sizes, SymbolCode* a, SymbolCode* b, std::int32_t point) {
    if constexpr (Sizes::FIXED) {
        // Both rows loaded as chunks, blended byte by byte on the position, stored back; the
        // overlapping last chunk stores the same bytes twice. No branch or loop on the point.
        static_assert(CHROMOSOME_LENGTH < 128);  // places fit signed bytes
        using Places = std::int8_t __attribute__((vector_size(16)));
        constexpr Places PLACES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        CodeChunk x[ROW_CHUNKS.size()], y[ROW_CHUNKS.size()];
        for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k) {
            x[k] = load_chunk(a + ROW_CHUNKS[k]);
            y[k] = load_chunk(b + ROW_CHUNKS[k]);
        }
        for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k) {
            const auto behind =
                reinterpret_cast<CodeChunk>(PLACES + static_cast<std::int8_t>(ROW_CHUNKS[k]) >=
                                            static_cast<std::int8_t>(point));
            store_chunk(a + ROW_CHUNKS[k], (y[k] & behind) | (x[k] & ~behind));
            store_chunk(b + ROW_CHUNKS[k], (x[k] & behind) | (y[k] & ~behind));
        }
    } else {
        swap_codes(a + point, b + point, sizes.length() - point);
    }
}

// Exchanges two genes that do not overlap.
template <class Sizes>
void swap_genes(const Sizes& sizes, SymbolCode* a, SymbolCode* b) {
    if constexpr (Sizes::FIXED) {
        // One chunk each: the code after each gene is kept.
        const CodeChunk x = load_chunk(a), y = load_chunk(b);
        store_chunk(a, (y & GENE_BYTES) | (x & ~GENE_BYTES));
        store_chunk(b, (x & GENE_BYTES) | (y & ~GENE_BYTES));
    } else {
        swap_codes(a, b, sizes.gene_length());
    }
}

}  // namespace gep
