// RIS, IS and gene transposition. Each works on six distinct picked chromosomes and computes
// every picked row from that row's codes as the operator found them; rows that are not picked
// are left as they are.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "breeding/selection.hpp"
#include "genome/genome.hpp"

namespace gep {

inline constexpr std::size_t TRANSPOSITION_PICKS = 6;
inline constexpr std::size_t MAX_TRANSPOSON_LENGTH = 3;
static_assert(*std::max_element(RIS_LENGTH_TABLE.begin(), RIS_LENGTH_TABLE.end()) <=
              static_cast<std::int32_t>(MAX_TRANSPOSON_LENGTH));
static_assert(*std::max_element(IS_LENGTH_TABLE.begin(), IS_LENGTH_TABLE.end()) <=
              static_cast<std::int32_t>(MAX_TRANSPOSON_LENGTH));

// Writes `length` codes that started at `source` into positions at .. at+length-1 of gene g's
// head and moves the head from `at` on `length` places right; its last `length` codes drop out.
// Everything written comes from the codes as they were before the call. The head and the first
// tail code are one little-endian word, so the insertion is shifts and masks: a copy of one to
// three codes through memmove costs a call and mispredicted branches on its length.
inline void insert_into_head(SymbolCode* row, std::int32_t gene, std::int32_t at,
                             std::int32_t source, std::int32_t length) {
    static_assert(HEAD_LENGTH < 8 && MAX_TRANSPOSON_LENGTH <= 4);
    const auto low_bytes = [](std::int32_t n) { return (std::uint64_t{1} << (8 * n)) - 1; };
    SymbolCode* const head = row + gene * GENE_LENGTH;
    const std::int32_t a = at - gene * GENE_LENGTH;  // the head's place of the first new code
    assert(0 <= a && 1 <= length && a + length < HEAD_LENGTH);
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
}

// The gene that lands at place g when gene t moves to the front.
constexpr std::int32_t gene_landing_at(std::int32_t g, std::int32_t t) {
    return g == 0 ? t : g <= t ? g - 1 : g;
}

// Gene t (1 to 5) moves to the front; genes 0 .. t-1 each move one gene back. Every gene is
// loaded as one chunk before any is stored, then each place is stored whole from the gene that
// lands there, without a branch or a loop on t; the byte after the row is put back.
inline void move_gene_to_front(SymbolCode* row, std::int32_t t) {
    CodeChunk genes[GENES_PER_CHROMOSOME];
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g)
        genes[g] = load_chunk(row + g * GENE_LENGTH);
    const CodeChunk after_row = genes[GENES_PER_CHROMOSOME - 1];
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        CodeChunk chunk = genes[gene_landing_at(g, t)];
        // Each chunk's last byte spills into the next place, which the next store overwrites;
        // the last one's would land after the row.
        if (g == GENES_PER_CHROMOSOME - 1) chunk = (chunk & GENE_BYTES) | (after_row & ~GENE_BYTES);
        store_chunk(row + g * GENE_LENGTH, chunk);
    }
}

// What is known of a chromosome's genes after move_gene_to_front(row, t).
inline void move_known_gene_to_front(std::int32_t* known, std::int32_t t) {
    std::array<std::int32_t, GENES_PER_CHROMOSOME> old;
    std::copy_n(known, GENES_PER_CHROMOSOME, old.begin());
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g)
        known[g] = old[gene_landing_at(g, t)];
}

template <DrawSource Source>
void ris_transposition(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    const auto picks = pick_distinct_members<TRANSPOSITION_PICKS>(random);
    for (const std::int32_t c : picks) {
        const std::int32_t g = random.random_in_range(0, GENES_PER_CHROMOSOME - 1);
        const std::int32_t root = g * GENE_LENGTH;
        const std::int32_t start = random.random_in_range(root + 1, root + 5);
        const SymbolCode* const row = chromosome_row(codes, c);
        // The last head position is never a transposon start.
        std::int32_t s = start;
        while (s <= root + 5 && row[s] == TERMINAL_CODE)
            ++s;
        if (s > root + 5) continue;
        const std::int32_t length = RIS_LENGTH_TABLE[random.random_in_range(1, 3) - 1];
        insert_into_head(chromosome_row(codes, c), g, root, s, length);
        if (known != nullptr) (*known)[c * GENES_PER_CHROMOSOME + g] = -1;
    }
}

template <DrawSource Source>
void is_transposition(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    const auto picks = pick_distinct_members<TRANSPOSITION_PICKS>(random);
    for (const std::int32_t c : picks) {
        const std::int32_t g = random.random_in_range(0, GENES_PER_CHROMOSOME - 1);
        const std::int32_t root = g * GENE_LENGTH;
        // Position 89 never lies in a transposon.
        const std::int32_t source = random.random_in_range(0, CHROMOSOME_LENGTH - 4);
        const std::int32_t at = random.random_in_range(root + 1, root + 3);
        const std::int32_t length = IS_LENGTH_TABLE[random.random_in_range(1, 3) - 1];
        insert_into_head(chromosome_row(codes, c), g, at, source, length);
        if (known != nullptr) (*known)[c * GENES_PER_CHROMOSOME + g] = -1;
    }
}

template <DrawSource Source>
void gene_transposition(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    const auto picks = pick_distinct_members<TRANSPOSITION_PICKS>(random);
    DrawsInRange genes(random, 1, GENES_PER_CHROMOSOME - 1);
    for (const std::int32_t c : picks) {
        const std::int32_t t = genes.next();
        move_gene_to_front(chromosome_row(codes, c), t);
        if (known != nullptr) move_known_gene_to_front(known->data() + c * GENES_PER_CHROMOSOME, t);
    }
}

}  // namespace gep
