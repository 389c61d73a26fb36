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

void translate_codes(const CodeImage& codes, SymbolImage& symbols) {
    for (std::int32_t p = 0; p < IMAGE_LENGTH; ++p) {
        const auto code = static_cast<std::uint32_t>(codes[p]);
        if (code < CODE_LOOKUP.size() && CODE_LOOKUP[code] != 0) symbols[p] = CODE_LOOKUP[code];
    }
}

}  // namespace gep
