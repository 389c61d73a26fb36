#include "genome/genome.hpp"

namespace gep {

namespace {

// code_to_symbol for every code a 3-bit index can hold; 0 marks "no entry matches".
constexpr std::array<char, 8> make_code_lookup() {
    std::array<char, 8> lookup{};
    for (SymbolCode code = 0; code < 8; ++code)
        code_to_symbol(code, lookup[code]);
    return lookup;
}

constexpr std::array<char, 8> CODE_LOOKUP = make_code_lookup();

}  // namespace

// The characters of codes 1 to 5, "*+-/a", by byte arithmetic that vectorizes: 41 + code,
// plus code - 2 from 3 on, plus 48 more for the terminal.
constexpr std::uint8_t symbol_of_valid_code(std::uint8_t code) {
    return static_cast<std::uint8_t>(41 + code + (code >= 3 ? code - 2 : 0) + (code == 5 ? 48 : 0));
}

static_assert([] {
    for (SymbolCode code = 1; code <= SYMBOL_COUNT; ++code) {
        if (symbol_of_valid_code(static_cast<std::uint8_t>(code)) !=
            static_cast<std::uint8_t>(CODE_LOOKUP[code])) {
            return false;
        }
    }
    return true;
}());

void translate_codes(const CodeImage& codes, SymbolImage& symbols) {
    // Narrow to bytes first, so that the mapping works on sixteen codes at a time.
    std::array<std::uint8_t, IMAGE_LENGTH> narrow;
    std::uint32_t unknown = 0;
    for (std::int32_t p = 0; p < IMAGE_LENGTH; ++p) {
        const auto code = static_cast<std::uint32_t>(codes[p]);
        unknown |= code - 1 >= SYMBOL_COUNT;
        narrow[p] = static_cast<std::uint8_t>(code);
    }
    if (unknown == 0) {
        for (std::int32_t p = 0; p < IMAGE_LENGTH; ++p) {
            symbols[p] = static_cast<char>(symbol_of_valid_code(narrow[p]));
        }
        return;
    }
    // Only an image that is not a population holds other codes; leave their characters alone.
    for (std::int32_t p = 0; p < IMAGE_LENGTH; ++p) {
        const auto code = static_cast<std::uint32_t>(codes[p]);
        if (code < CODE_LOOKUP.size() && CODE_LOOKUP[code] != 0) symbols[p] = CODE_LOOKUP[code];
    }
}

}  // namespace gep
