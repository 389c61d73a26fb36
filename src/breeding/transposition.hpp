// RIS, IS and gene transposition. Each works on six distinct picked chromosomes and computes
// every picked row from that row's codes as the operator found them; rows that are not picked
// are left as they are.
#pragma once

#include <array>
#include <cstdint>

#include "breeding/selection.hpp"
#include "genome/genome.hpp"

namespace gep {

inline constexpr std::size_t TRANSPOSITION_PICKS = 6;

using ChromosomeCodes = std::array<SymbolCode, CHROMOSOME_LENGTH>;

inline ChromosomeCodes copy_row(const CodeImage& codes, std::int32_t c) {
    ChromosomeCodes row;
    std::copy_n(chromosome_row(codes, c), CHROMOSOME_LENGTH, row.begin());
    return row;
}

// Moves L codes starting at old[source] into positions at .. at+L-1 of gene g's head, shifting
// the head from `at` on L places right; the last L head codes drop out.
inline void insert_into_head(const ChromosomeCodes& old, SymbolCode* row, std::int32_t gene,
                             std::int32_t at, std::int32_t source, std::int32_t length) {
    const std::int32_t head_end = gene * GENE_LENGTH + HEAD_LENGTH;
    for (std::int32_t i = 0; i < length; ++i)
        row[at + i] = old[source + i];
    for (std::int32_t p = at + length; p < head_end; ++p)
        row[p] = old[p - length];
}

template <typename Source>
void ris_transposition(CodeImage& codes, Source& random) {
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
        insert_into_head(copy_row(codes, c), chromosome_row(codes, c), g, root, s, length);
    }
}

template <typename Source>
void is_transposition(CodeImage& codes, Source& random) {
    const auto picks = pick_distinct_members<TRANSPOSITION_PICKS>(random);
    for (const std::int32_t c : picks) {
        const std::int32_t g = random.random_in_range(0, GENES_PER_CHROMOSOME - 1);
        const std::int32_t root = g * GENE_LENGTH;
        // Position 89 never lies in a transposon.
        const std::int32_t source = random.random_in_range(0, CHROMOSOME_LENGTH - 4);
        const std::int32_t at = random.random_in_range(root + 1, root + 3);
        const std::int32_t length = IS_LENGTH_TABLE[random.random_in_range(1, 3) - 1];
        insert_into_head(copy_row(codes, c), chromosome_row(codes, c), g, at, source, length);
    }
}

template <typename Source>
void gene_transposition(CodeImage& codes, Source& random) {
    const auto picks = pick_distinct_members<TRANSPOSITION_PICKS>(random);
    for (const std::int32_t c : picks) {
        const std::int32_t t = random.random_in_range(1, GENES_PER_CHROMOSOME - 1);
        SymbolCode* const row = chromosome_row(codes, c);
        // Gene t moves to the front; genes 0 .. t-1 each move one gene back.
        std::rotate(row, row + t * GENE_LENGTH, row + (t + 1) * GENE_LENGTH);
    }
}

}  // namespace gep
