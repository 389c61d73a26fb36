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

template <DrawSource Source>
void one_point_recombination(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    const auto picks = pick_distinct_members<ONE_POINT_PICKS>(random);
    std::int32_t point = 0;
    for (std::size_t k = 0; k < ONE_POINT_PICKS; k += 2) {
        point = random.random_in_range(1, CHROMOSOME_LENGTH - 1, point);
        swap_codes(chromosome_row(codes, picks[k]) + point,
                   chromosome_row(codes, picks[k + 1]) + point, CHROMOSOME_LENGTH - point);
        if (known != nullptr) {
            // Genes wholly behind the point change places; one the point falls inside is new.
            const auto a = known->begin() + picks[k] * GENES_PER_CHROMOSOME;
            const auto b = known->begin() + picks[k + 1] * GENES_PER_CHROMOSOME;
            const std::int32_t cut = point / GENE_LENGTH;
            const std::int32_t whole = point % GENE_LENGTH == 0 ? cut : cut + 1;
            if (whole != cut) a[cut] = b[cut] = -1;
            std::swap_ranges(a + whole, a + GENES_PER_CHROMOSOME, b + whole);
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
