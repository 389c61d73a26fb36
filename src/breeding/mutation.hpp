#pragma once

#include <array>
#include <cstdint>

#include "genome/genome.hpp"

namespace gep {

inline constexpr std::int32_t MUTATION_POINT_COUNT = 120;

// All positions are drawn before any is used; only head positions change, each to a code
// different from the one it holds at that moment.
template <typename Source>
void point_mutation(CodeImage& codes, Source& random) {
    std::array<std::int32_t, MUTATION_POINT_COUNT> positions;
    for (auto& n : positions)
        n = random.random_in_range(1, IMAGE_LENGTH);
    for (const std::int32_t n : positions) {
        const std::int32_t offset = (n - 1) % CHROMOSOME_LENGTH;
        if (offset % GENE_LENGTH >= HEAD_LENGTH) continue;
        SymbolCode& code = codes[n - 1];
        SymbolCode replacement;
        do {
            replacement = random.random_in_range(1, SYMBOL_COUNT);
        } while (replacement == code);
        code = replacement;
    }
}

}  // namespace gep
