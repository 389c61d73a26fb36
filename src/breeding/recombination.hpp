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

template <typename Source>
void one_point_recombination(CodeImage& codes, Source& random) {
    const auto picks = pick_distinct_members<ONE_POINT_PICKS>(random);
    DrawsInOrder draws(random);
    std::int32_t point = 0;
    for (std::size_t k = 0; k < ONE_POINT_PICKS; k += 2) {
        point = draws.next(1, CHROMOSOME_LENGTH - 1, point);
        std::swap_ranges(chromosome_row(codes, picks[k]) + point,
                         chromosome_row(codes, picks[k]) + CHROMOSOME_LENGTH,
                         chromosome_row(codes, picks[k + 1]) + point);
    }
}

template <typename Source>
void gene_recombination(CodeImage& codes, Source& random) {
    const auto picks = pick_distinct_members<GENE_RECOMBINATION_PICKS>(random);
    DrawsInRange genes(random, 0, GENES_PER_CHROMOSOME - 1);
    for (std::size_t k = 0; k < GENE_RECOMBINATION_PICKS; k += 2) {
        const std::int32_t g = genes.next();
        SymbolCode* const first = chromosome_row(codes, picks[k]) + g * GENE_LENGTH;
        std::swap_ranges(first, first + GENE_LENGTH,
                         chromosome_row(codes, picks[k + 1]) + g * GENE_LENGTH);
    }
}

}  // namespace gep
