#include "breeding/selection.hpp"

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

}  // namespace gep
