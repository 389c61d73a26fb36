#include "breeding/selection.hpp"

#include <emmintrin.h>

namespace gep {

RouletteWheel build_roulette_wheel(const FitnessTable& fitness,
                                   const PopulationStatistics& statistics) {
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    // The divisions are independent and go two to a register.
    std::array<double, POPULATION_SIZE> shares;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        shares[i] = static_cast<double>(ROULETTE_SCALE * fitness[i]) / divisor;

    // Each entry is the previous one plus its share, truncated: a chain of conversions. Adding a
    // share to a whole number truncates to that number plus the share's whole part unless the
    // sum rounds up across a whole number, so the entries are first guessed by an integer
    // running sum of whole parts, and every step of the chain is then checked independently.
    // Unsigned, so that a wild guess wraps instead of overflowing; the check then refuses it.
    std::array<std::uint32_t, POPULATION_SIZE> guess;
    std::array<std::int32_t, POPULATION_SIZE> whole;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        whole[i] = static_cast<std::int32_t>(shares[i]);
    std::uint32_t running = 0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        running += static_cast<std::uint32_t>(whole[i]);
        guess[i] = running;
    }
    RouletteWheel wheel;
    std::uint32_t wrong = 0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        const auto before = static_cast<std::int32_t>(i == 0 ? 0 : guess[i - 1]);
        wheel[i] = static_cast<std::int32_t>(guess[i]);
        wrong |=
            static_cast<std::uint32_t>(static_cast<std::int32_t>(shares[i] + before)) ^ guess[i];
    }
    if (wrong == 0) return wheel;

    wheel[0] = static_cast<std::int32_t>(shares[0]);
    for (std::int32_t i = 1; i < POPULATION_SIZE; ++i)
        wheel[i] = static_cast<std::int32_t>(shares[i] + wheel[i - 1]);
    return wheel;
}

// The wheel never decreases, so the owner of d, the number of entries below d, is one more than
// the last chromosome whose entry is below d: each chromosome c writes c + 1 at entry + 1 (a
// later one at the same place overwrites it), and a running maximum spreads those over the
// values between. Plain stores, not increments: equal entries, common on a wheel of many unfit
// chromosomes, would chain every increment to the one before.
WheelOwners::WheelOwners(const RouletteWheel& wheel) : wheel_(wheel) {
    std::uint32_t unusable = static_cast<std::uint32_t>(wheel[0]) > OWNER_TABLE_VALUES - 2;
    for (std::int32_t c = 1; c < POPULATION_SIZE; ++c) {
        unusable |= static_cast<std::uint32_t>(wheel[c]) > OWNER_TABLE_VALUES - 2;
        unusable |= wheel[c] < wheel[c - 1];
    }
    if (unusable != 0) return;
    static_assert(POPULATION_SIZE < 256);
    const std::int32_t chunks = (wheel[POPULATION_SIZE - 1] + 1) / 16 + 1;
    for (std::int32_t k = 0; k < chunks; ++k)
        _mm_store_si128(reinterpret_cast<__m128i*>(owners_.data() + 16 * k), _mm_setzero_si128());
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c)
        owners_[wheel[c] + 1] = static_cast<std::uint8_t>(c + 1);
    // Each chunk's running maximum is its own; only the carry from chunk to chunk is a chain,
    // one instruction long.
    __m128i carried = _mm_setzero_si128();
    for (std::int32_t k = 0; k < chunks; ++k) {
        auto* const place = reinterpret_cast<__m128i*>(owners_.data() + 16 * k);
        __m128i x = _mm_load_si128(place);
        x = _mm_max_epu8(x, _mm_slli_si128(x, 1));
        x = _mm_max_epu8(x, _mm_slli_si128(x, 2));
        x = _mm_max_epu8(x, _mm_slli_si128(x, 4));
        x = _mm_max_epu8(x, _mm_slli_si128(x, 8));
        _mm_store_si128(place, _mm_max_epu8(x, carried));
        // Byte 15 into every byte.
        const __m128i high = _mm_unpackhi_epi8(x, x);
        carried = _mm_max_epu8(carried, _mm_shuffle_epi32(_mm_shufflehi_epi16(high, 0xFF), 0xFF));
    }
    filled_ = static_cast<std::uint32_t>(16 * chunks);
}

}  // namespace gep
