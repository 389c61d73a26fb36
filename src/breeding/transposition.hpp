// RIS, IS and gene transposition. Each works on six distinct picked chromosomes and computes
// every picked row from that row's codes as the operator found them; rows that are not picked
// are left as they are.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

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
// Everything written comes from the codes as they were before the call.
inline void insert_into_head(SymbolCode* row, std::int32_t gene, std::int32_t at,
                             std::int32_t source, std::int32_t length) {
    const std::int32_t root = gene * GENE_LENGTH;
    std::array<SymbolCode, MAX_TRANSPOSON_LENGTH> transposon;
    std::array<SymbolCode, HEAD_LENGTH> head;
    std::copy_n(row + source, length, transposon.begin());
    std::copy_n(row + root, HEAD_LENGTH, head.begin());
    std::copy_n(transposon.begin(), length, row + at);
    for (std::int32_t p = at + length; p < root + HEAD_LENGTH; ++p)
        row[p] = head[p - length - root];
}

// Gene t moves to the front; genes 0 .. t-1 each move one gene back.
inline void move_gene_to_front(SymbolCode* row, std::int32_t t) {
    // Gene t as one chunk, which takes along the code after it; stored at the front, that byte
    // lands where gene 0's first code belongs (t >= 1), so that code is put back last.
    const CodeChunk moved = load_chunk(row + t * GENE_LENGTH);
    const SymbolCode first = row[0];
    // From the end backwards: each chunk is read before anything at or below it is written.
    std::int32_t i = t * GENE_LENGTH;
    for (; i >= CHUNK_CODES; i -= CHUNK_CODES)
        store_chunk(row + GENE_LENGTH + i - CHUNK_CODES, load_chunk(row + i - CHUNK_CODES));
    for (; i > 0; --i)
        row[GENE_LENGTH + i - 1] = row[i - 1];
    store_chunk(row, moved);
    row[GENE_LENGTH] = first;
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
        if (known != nullptr) {
            const auto first = known->begin() + c * GENES_PER_CHROMOSOME;
            std::rotate(first, first + t, first + t + 1);
        }
    }
}

}  // namespace gep
