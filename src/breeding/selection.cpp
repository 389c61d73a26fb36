#include "breeding/selection.hpp"

namespace gep {

RouletteWheel build_roulette_wheel(const FitnessTable& fitness,
                                   const PopulationStatistics& statistics) {
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    RouletteWheel wheel;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        const double share = static_cast<double>(ROULETTE_SCALE * fitness[i]) / divisor;
        wheel[i] = static_cast<std::int32_t>(i == 0 ? share : share + wheel[i - 1]);
    }
    return wheel;
}

std::int32_t wheel_owner(const RouletteWheel& wheel, std::int32_t d) {
    const auto owner = std::lower_bound(wheel.begin(), wheel.end(), d);
    // Draws never exceed the last entry; clamp all the same so a bad draw cannot index past it.
    return owner == wheel.end() ? POPULATION_SIZE - 1
                                : static_cast<std::int32_t>(owner - wheel.begin());
}

}  // namespace gep
