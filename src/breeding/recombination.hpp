// One-point and gene recombination. Pairs are made of distinct chromosomes, so swapping their
// codes in place gives what building both children from the old parents gives.
#pragma once

#include <algorithm>
#include <cstdint>

#include "breeding/selection.hpp"
#include "genome/genome.hpp"

namespace gep {

inline constexpr std::size_t ONE_POINT_PICKS = 6;
inline constexpr std::size_t GENE_RECOMBINATION_PICKS = 42;

// Exchanges the codes of two rows from `point` to the row's end: both rows loaded as chunks,
// blended byte by byte on the position, stored back. The overlapping last chunk stores the same
// bytes twice. No branch or loop on the point, which is unpredictable.
inline void swap_row_ends(SymbolCode* a, SymbolCode* b, std::int32_t point) {
    static_assert(CHROMOSOME_LENGTH < 128);  // places fit signed bytes
    using Places = std::int8_t __attribute__((vector_size(16)));
    constexpr Places PLACES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    CodeChunk x[ROW_CHUNKS.size()], y[ROW_CHUNKS.size()];
    for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k) {
        x[k] = load_chunk(a + ROW_CHUNKS[k]);
        y[k] = load_chunk(b + ROW_CHUNKS[k]);
    }
    for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k) {
        const auto behind = reinterpret_cast<CodeChunk>(
            PLACES + static_cast<std::int8_t>(ROW_CHUNKS[k]) >= static_cast<std::int8_t>(point));
        store_chunk(a + ROW_CHUNKS[k], (y[k] & behind) | (x[k] & ~behind));
        store_chunk(b + ROW_CHUNKS[k], (x[k] & behind) | (y[k] & ~behind));
    }
}

// What is known of two chromosomes' genes after swap_row_ends: genes wholly behind the point
// change places; one the point falls inside is new to both.
inline void swap_known_ends(std::int32_t* a, std::int32_t* b, std::int32_t point) {
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        const std::int32_t start = g * GENE_LENGTH;
        const bool behind = start >= point;
        const bool cut = start < point && point < start + GENE_LENGTH;
        const std::int32_t x = a[g], y = b[g];
        a[g] = cut ? -1 : behind ? y : x;
        b[g] = cut ? -1 : behind ? x : y;
    }
}

template <DrawSource Source>
void one_point_recombination(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    const auto picks = pick_distinct_members<ONE_POINT_PICKS>(random);
    std::int32_t point = 0;
    for (std::size_t k = 0; k < ONE_POINT_PICKS; k += 2) {
        point = random.random_in_range(1, CHROMOSOME_LENGTH - 1);
        swap_row_ends(chromosome_row(codes, picks[k]), chromosome_row(codes, picks[k + 1]), point);
        if (known != nullptr) {
            swap_known_ends(known->data() + picks[k] * GENES_PER_CHROMOSOME,
                            known->data() + picks[k + 1] * GENES_PER_CHROMOSOME, point);
        }
    }
}

template <DrawSource Source>
void gene_recombination(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    const auto picks = pick_distinct_members<GENE_RECOMBINATION_PICKS>(random);
    DrawsInRange genes(random, 0, GENES_PER_CHROMOSOME - 1);
    for (std::size_t k = 0; k < GENE_RECOMBINATION_PICKS; k += 2) {
        const std::int32_t g = genes.next();
        swap_genes(chromosome_row(codes, picks[k]) + g * GENE_LENGTH,
                   chromosome_row(codes, picks[k + 1]) + g * GENE_LENGTH);
        if (known != nullptr) {
            std::swap((*known)[picks[k] * GENES_PER_CHROMOSOME + g],
                      (*known)[picks[k + 1] * GENES_PER_CHROMOSOME + g]);
        }
    }
}

}  // namespace gep
