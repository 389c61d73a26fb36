/*
 * Maps run-time codes to characters through the experiment's symbol string, where code k stands
 * for its k-th character.
 */
#include "genome/general_population.hpp"

#include <string>

namespace gep {

void translate_general_codes(const Experiment& experiment, std::span<const std::int32_t> codes,
                             std::span<char> symbols) {
    const std::string table = experiment.symbols();
    const auto count = static_cast<std::int32_t>(table.size());
    for (std::size_t p = 0; p < codes.size(); ++p) {
        // Code 0, or any code past the table's size, leaves that character as it was.
        if (codes[p] >= 1 && codes[p] <= count) symbols[p] = table[codes[p] - 1];
    }
}

}  // namespace gep
