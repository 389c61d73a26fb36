#include "genome/genome.hpp"

#include <emmintrin.h>

#include <algorithm>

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

// Maps `count` codes one by one; false when one of them is not a code 1 to 5.
bool translate_valid_codes(const SymbolCode* codes, char* symbols, std::int32_t count) {
    std::uint32_t unknown = 0;
    for (std::int32_t p = 0; p < count; ++p) {
        const auto code = static_cast<std::uint32_t>(codes[p]);
        unknown |= code - 1 >= SYMBOL_COUNT;
        symbols[p] = static_cast<char>(symbol_of_valid_code(static_cast<std::uint8_t>(code)));
    }
    return unknown == 0;
}

// Entry by entry, leaving the characters of unknown codes alone.
void translate_known_codes(const SymbolCode* codes, char* symbols, std::int32_t count) {
    for (std::int32_t p = 0; p < count; ++p) {
        const auto code = static_cast<std::uint32_t>(codes[p]);
        if (code < CODE_LOOKUP.size() && CODE_LOOKUP[code] != 0) symbols[p] = CODE_LOOKUP[code];
    }
}

}  // namespace

void translate_codes(const CodeImage& codes, SymbolImage& symbols) {
    // A population holds codes 1 to 5 only. Each block is mapped by arithmetic that also says
    // whether that held, and stored only then; otherwise it is mapped entry by entry.
    const __m128i one = _mm_set1_epi8(1), two = _mm_set1_epi8(2), five = _mm_set1_epi8(5);
    const __m128i base = _mm_set1_epi8(41), terminal_shift = _mm_set1_epi8(48);
    std::int32_t p = 0;
    for (; p + 16 <= IMAGE_LENGTH; p += 16) {
        const __m128i code = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes.data() + p));
        const __m128i clamped = _mm_min_epu8(_mm_max_epu8(code, one), five);
        __m128i symbol = _mm_add_epi8(_mm_add_epi8(code, base), _mm_subs_epu8(code, two));
        symbol = _mm_add_epi8(symbol, _mm_and_si128(_mm_cmpeq_epi8(code, five), terminal_shift));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(clamped, code)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols.data() + p), symbol);
        } else {
            translate_known_codes(codes.data() + p, symbols.data() + p, 16);
        }
    }
    const std::int32_t rest = IMAGE_LENGTH - p;
    std::array<char, 16> mapped;
    if (rest <= 16 && translate_valid_codes(codes.data() + p, mapped.data(), rest)) {
        std::copy_n(mapped.begin(), rest, symbols.data() + p);
    } else {
        translate_known_codes(codes.data() + p, symbols.data() + p, rest);
    }
}

void translate_chromosome(const CodeImage& codes, SymbolImage& symbols, std::int32_t c) {
    const std::int32_t start = c * CHROMOSOME_LENGTH;
    std::array<char, CHROMOSOME_LENGTH> mapped;
    if (translate_valid_codes(codes.data() + start, mapped.data(), CHROMOSOME_LENGTH)) {
        std::copy_n(mapped.begin(), CHROMOSOME_LENGTH, symbols.data() + start);
    } else {
        translate_known_codes(codes.data() + start, symbols.data() + start, CHROMOSOME_LENGTH);
    }
}

bool is_well_formed_chromosome(std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    for (std::int32_t position = 0; position < CHROMOSOME_LENGTH; ++position) {
        const char symbol = chromosome[position];
        SymbolCode code = 0;
        symbol_to_code(symbol, code);
        if (code == 0) return false;
        if (position % GENE_LENGTH >= HEAD_LENGTH && !is_terminal_symbol(symbol)) return false;
    }
    return true;
}

}  // namespace gep
