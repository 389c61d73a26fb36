// Linking: a chromosome's outputs are its genes' outputs added case by case, in gene order from
// 0.0, as the grid walk does. Written once for both shapes: the classic one passes its gene and
// case counts as template arguments, so the loops unroll; any other passes 0 and its counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "evaluation/evaluation.hpp"

namespace gep {

// Cases as lanes of doubles; lane additions are the IEEE additions of scalar code.
using Lane2 = double __attribute__((vector_size(16)));
using Lane4 = double __attribute__((vector_size(32)));

namespace linking_detail {

// Cases j .. j+Width-1 of one chromosome: every lane's sum carried through the genes at once,
// so that the additions of different lanes overlap instead of waiting on each other.
template <std::int32_t Width>
__attribute__((always_inline)) inline void add_cases(const double* const* sources,
                                                     std::int32_t count, std::int32_t j, bool more,
                                                     double* total) {
    constexpr std::int32_t FOURS = Width / 4;
    constexpr bool TWO = Width % 4 >= 2;
    constexpr bool ONE = Width % 2 == 1;
    Lane4 fours[FOURS > 0 ? FOURS : 1] = {};
    Lane2 two = {};
    double one = 0.0;
    // Later groups of genes go on from the totals so far.
    if (more) {
        for (std::int32_t k = 0; k < FOURS; ++k)
            std::memcpy(&fours[k], total + j + 4 * k, sizeof(Lane4));
        if constexpr (TWO) std::memcpy(&two, total + j + 4 * FOURS, sizeof two);
        if constexpr (ONE) one = total[j + Width - 1];
    }
    for (std::int32_t g = 0; g < count; ++g) {
        const double* const gene = sources[g] + j;
        for (std::int32_t k = 0; k < FOURS; ++k) {
            Lane4 lane;
            std::memcpy(&lane, gene + 4 * k, sizeof lane);
            fours[k] += lane;
        }
        if constexpr (TWO) {
            Lane2 lane;
            std::memcpy(&lane, gene + 4 * FOURS, sizeof lane);
            two += lane;
        }
        if constexpr (ONE) one += gene[Width - 1];
    }
    for (std::int32_t k = 0; k < FOURS; ++k)
        std::memcpy(total + j + 4 * k, &fours[k], sizeof(Lane4));
    if constexpr (TWO) std::memcpy(total + j + 4 * FOURS, &two, sizeof two);
    if constexpr (ONE) total[j + Width - 1] = one;
}

// The last `rest` cases (below 16) from j, by a width known at compile time.
template <std::int32_t... W>
__attribute__((always_inline)) inline void add_rest(std::integer_sequence<std::int32_t, W...>,
                                                    std::int32_t rest, const double* const* sources,
                                                    std::int32_t count, std::int32_t j, bool more,
                                                    double* total) {
    ((rest == W ? add_cases<W>(sources, count, j, more, total) : void()), ...);
}

}  // namespace linking_detail

// Every chromosome's total into `totals` (cases values a chromosome) and its flag into `flags`.
// `outputs_of(k)` is gene k's outputs, `failed_in(c)` whether a gene of chromosome c failed. A
// failed result is all zeros and its total is discarded, so every gene is added without a test.
// Always inlined, so that it is compiled with the instructions of the kernel that calls it.
template <std::int32_t Genes, std::int32_t Cases, typename OutputsOf, typename Failed>
__attribute__((always_inline)) inline void link_chromosomes(std::int32_t genes_given,
                                                            std::int32_t cases_given,
                                                            std::int32_t population,
                                                            OutputsOf outputs_of, Failed failed_in,
                                                            char* flags, double* totals) {
    using namespace linking_detail;
    const std::int32_t genes = Genes != 0 ? Genes : genes_given;
    const std::int32_t cases = Cases != 0 ? Cases : cases_given;
    // Each gene's outputs are found once, then read for every case.
    constexpr std::int32_t MOST_GENES = 32;
    const double* sources[MOST_GENES];
    for (std::int32_t c = 0; c < population; ++c) {
        const bool failed = failed_in(c);
        flags[c] = failed ? STATUS_FAILED : STATUS_VALID;
        const std::int64_t first = std::int64_t{c} * genes;
        double* const total = totals + std::int64_t{c} * cases;
        for (std::int32_t start = 0; start < genes; start += MOST_GENES) {
            const std::int32_t count = std::min(MOST_GENES, genes - start);
            for (std::int32_t g = 0; g < count; ++g)
                sources[g] = outputs_of(first + start + g);
            const bool more = start > 0;
            if constexpr (Cases != 0) {
                add_cases<Cases>(sources, count, 0, more, total);
            } else {
                std::int32_t j = 0;
                for (; j + 16 <= cases; j += 16)
                    add_cases<16>(sources, count, j, more, total);
                add_rest(std::make_integer_sequence<std::int32_t, 16>{}, cases - j, sources, count,
                         j, more, total);
            }
        }
        if (failed) std::fill(total, total + cases, 0.0);
    }
}

}  // namespace gep
