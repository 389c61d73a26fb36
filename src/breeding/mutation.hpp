#pragma once

#include <array>
#include <cstdint>

#include "genome/genome.hpp"
#include "random/stream_source.hpp"

namespace gep {

inline constexpr std::int32_t MUTATION_POINT_COUNT = 120;

// All positions are drawn before any is used; only head positions change, each to a code
// different from the one it holds at that moment.
template <DrawSource Source>
void point_mutation(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) {
    // Head positions gathered in order as they are drawn, without a branch on the unpredictable
    // head test.
    static_assert(CHROMOSOME_LENGTH % GENE_LENGTH == 0);  // a gene's offset is p mod 15
    std::array<std::int32_t, MUTATION_POINT_COUNT> heads;
    std::size_t head_count = 0;
    {
        DrawsInRange position_draws(random, 1, IMAGE_LENGTH);
        for (std::int32_t k = 0; k < MUTATION_POINT_COUNT; ++k) {
            const std::int32_t p = position_draws.next() - 1;
            heads[head_count] = p;
            head_count += static_cast<std::uint32_t>(p) % GENE_LENGTH < HEAD_LENGTH;
        }
    }
    DrawsInRange code_draws(random, 1, SYMBOL_COUNT);
    for (std::size_t k = 0; k < head_count; ++k) {
        SymbolCode& code = codes[heads[k]];
        code = code_draws.next_other_than(code);
        if (known != nullptr) (*known)[heads[k] / GENE_LENGTH] = -1;
    }
}

}  // namespace gep
