#pragma once

#include <array>
#include <cstdint>

#include "genome/genome.hpp"
#include "genome/random_source.hpp"

namespace gep {

inline constexpr std::int32_t MUTATION_POINT_COUNT = 120;

// All positions are drawn before any is used; only head positions change, each to a code
// different from the one it holds at that moment.
template <typename Source>
void point_mutation(CodeImage& codes, Source& random) {
    std::array<std::int32_t, MUTATION_POINT_COUNT> positions;
    {
        DrawsInRange position_draws(random, 1, IMAGE_LENGTH);
        for (auto& n : positions)
            n = position_draws.next();
    }
    // Head positions first gathered in order, without a branch on the unpredictable head test.
    std::array<std::int32_t, MUTATION_POINT_COUNT> heads;
    std::size_t head_count = 0;
    static_assert(CHROMOSOME_LENGTH % GENE_LENGTH == 0);  // a gene's offset is p mod 15
    for (const std::int32_t n : positions) {
        const auto p = static_cast<std::uint32_t>(n - 1);
        heads[head_count] = n - 1;
        head_count += p % GENE_LENGTH < HEAD_LENGTH;
    }
    DrawsInRange code_draws(random, 1, SYMBOL_COUNT);
    for (std::size_t k = 0; k < head_count; ++k) {
        SymbolCode& code = codes[heads[k]];
        SymbolCode replacement;
        do {
            replacement = code_draws.next();
        } while (replacement == code);
        code = replacement;
    }
}

}  // namespace gep
