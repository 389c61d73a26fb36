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
    DrawsInRange code_draws(random, 1, SYMBOL_COUNT);
    for (const std::int32_t n : positions) {
        const std::int32_t offset = (n - 1) % CHROMOSOME_LENGTH;
        if (offset % GENE_LENGTH >= HEAD_LENGTH) continue;
        SymbolCode& code = codes[n - 1];
        SymbolCode replacement;
        do {
            replacement = code_draws.next();
        } while (replacement == code);
        code = replacement;
    }
}

}  // namespace gep
