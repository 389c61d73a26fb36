#include "genome/constant_domain.hpp"

namespace gep {

std::int32_t question_values(std::span<const SymbolCode> gene, std::span<const std::int32_t> arity,
                             SymbolCode question, std::span<const std::uint8_t> domain,
                             std::span<const double> constants, std::span<double> at) {
    // The expressed part ends where every argument opened so far is filled.
    std::int64_t open = 1;
    std::int32_t met = 0;
    for (std::size_t p = 0; p < gene.size() && open > 0; ++p) {
        const SymbolCode code = gene[p];
        // Reads stay inside the domain and the constants whatever the bytes.
        if (code == question && static_cast<std::size_t>(met) < domain.size()) {
            const std::size_t index = domain[static_cast<std::size_t>(met)];
            if (index < constants.size()) at[p] = constants[index];
            ++met;
        }
        open += (code < arity.size() ? arity[code] : 0) - 1;
    }
    return met;
}

}  // namespace gep
