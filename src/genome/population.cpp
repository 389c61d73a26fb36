/*
 * Creates the fixed-size population. For the run-time one, it clears the images and maps codes to
 * characters through the plan's byte table.
 */
#include "genome/population.hpp"

#include <algorithm>
#include <array>

namespace gep {

void create_population(RandomSource& random, Population& population) {
    // Every gene is new, so no cached result may carry over.
    population.known = NOTHING_KNOWN;
    create_codes(FixedSizes{}, random, population.codes.data());
    translate_codes(population.codes, population.symbols);
}

void translate_codes(const EnginePlan& plan, std::span<const SymbolCode> codes,
                     std::span<char> symbols) {
    const std::array<char, 256>& table = plan.symbol_of_code;
    // The shorter span bounds the loop, so a code image with spare codes can be passed whole.
    const std::size_t length = std::min(codes.size(), symbols.size());
    for (std::size_t p = 0; p < length; ++p) {
        const char symbol = table[codes[p]];
        if (symbol != 0) symbols[p] = symbol;
    }
}

void translate_chromosome(const EnginePlan& plan, std::span<const SymbolCode> codes,
                          std::span<char> symbols, std::int32_t c) {
    const std::int32_t length = plan.length;
    // The row's start is formed in 64 bits, like image_length.
    const std::int64_t start = std::int64_t{c} * length;
    translate_codes(plan, codes.subspan(start, length), symbols.subspan(start, length));
}

void clear_population(const EnginePlan& plan, RunTimePopulation& population) {
    // The code image gets IMAGE_SPARE extra zero codes past the last gene; the symbol image does
    // not.
    population.codes.assign(image_size(plan), 0);
    population.symbols.assign(static_cast<std::size_t>(plan.image_length), '\0');
    population.known.assign(
        static_cast<std::size_t>(plan.population) * static_cast<std::size_t>(plan.genes), -1);
}

}  // namespace gep
