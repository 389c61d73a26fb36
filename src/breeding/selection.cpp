#include "breeding/selection.hpp"

namespace gep {

RouletteWheel build_roulette_wheel(const FitnessTable& fitness,
                                   const PopulationStatistics& statistics) {
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    // The divisions are independent and go two to a register; only the running sum is a chain.
    std::array<double, POPULATION_SIZE> shares;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        shares[i] = static_cast<double>(ROULETTE_SCALE * fitness[i]) / divisor;
    RouletteWheel wheel;
    wheel[0] = static_cast<std::int32_t>(shares[0]);
    for (std::int32_t i = 1; i < POPULATION_SIZE; ++i)
        wheel[i] = static_cast<std::int32_t>(shares[i] + wheel[i - 1]);
    return wheel;
}

std::int32_t wheel_owner(const RouletteWheel& wheel, std::int32_t d) {
    // The wheel never decreases, so the owner's index is the number of entries below d; counting
    // them has no branch to mispredict, unlike a binary search.
    std::int32_t below = 0;
    for (const std::int32_t entry : wheel)
        below += entry < d;
    // Draws never exceed the last entry; clamp all the same so a bad draw cannot index past it.
    return below < POPULATION_SIZE ? below : POPULATION_SIZE - 1;
}

}  // namespace gep
