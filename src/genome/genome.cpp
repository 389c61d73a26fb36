#include "genome/genome.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

#ifdef __SSE2__
// Sixteen codes at a time: narrowed to bytes with saturation, so any code outside 1 to 5 stays
// outside, checked, and mapped by the same arithmetic as above.
bool translate_valid_codes_sse2(const SymbolCode* codes, char* symbols, std::int32_t count) {
    const __m128i one = _mm_set1_epi8(1), two = _mm_set1_epi8(2), five = _mm_set1_epi8(5);
    const __m128i base = _mm_set1_epi8(41), terminal_shift = _mm_set1_epi8(48);
    __m128i unknown = _mm_setzero_si128();
    std::int32_t p = 0;
    for (; p + 16 <= count; p += 16) {
        const auto* source = reinterpret_cast<const __m128i*>(codes + p);
        const __m128i low = _mm_packs_epi32(_mm_loadu_si128(source), _mm_loadu_si128(source + 1));
        const __m128i high =
            _mm_packs_epi32(_mm_loadu_si128(source + 2), _mm_loadu_si128(source + 3));
        const __m128i code = _mm_packus_epi16(low, high);
        const __m128i clamped = _mm_min_epu8(_mm_max_epu8(code, one), five);
        unknown =
            _mm_or_si128(unknown, _mm_xor_si128(_mm_cmpeq_epi8(clamped, code), _mm_set1_epi8(-1)));
        __m128i symbol = _mm_add_epi8(_mm_add_epi8(code, base), _mm_subs_epu8(code, two));
        symbol = _mm_add_epi8(symbol, _mm_and_si128(_mm_cmpeq_epi8(code, five), terminal_shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols + p), symbol);
    }
    const bool rest_valid = translate_valid_codes(codes + p, symbols + p, count - p);
    return rest_valid && _mm_movemask_epi8(unknown) == 0;
}
#endif

}  // namespace

void translate_codes(const CodeImage& codes, SymbolImage& symbols) {
    // A population holds codes 1 to 5 only; the fast mapping says whether that held, and only
    // otherwise is the image mapped entry by entry, leaving unknown codes' characters alone.
    SymbolImage mapped;
#ifdef __SSE2__
    const bool valid = translate_valid_codes_sse2(codes.data(), mapped.data(), IMAGE_LENGTH);
#else
    const bool valid = translate_valid_codes(codes.data(), mapped.data(), IMAGE_LENGTH);
#endif
    if (valid) {
        symbols = mapped;
        return;
    }
    for (std::int32_t p = 0; p < IMAGE_LENGTH; ++p) {
        const auto code = static_cast<std::uint32_t>(codes[p]);
        if (code < CODE_LOOKUP.size() && CODE_LOOKUP[code] != 0) symbols[p] = CODE_LOOKUP[code];
    }
}

}  // namespace gep
