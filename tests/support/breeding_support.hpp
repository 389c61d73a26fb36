// Breeding one population into itself, as tests and benchmarks that follow a population over
// generations need it; the engine breeds between two images instead.
#pragma once

#include <memory>

#include "breeding/breeding.hpp"

namespace gep {

template <typename Source>
void breed_in_place(Population& population, const FitnessTable& fitness,
                    const PopulationStatistics& statistics, Source& random) {
    const auto parents = std::make_unique<CodeImage>(population.codes);
    breed_codes(*parents, fitness, statistics, population.codes, random);
    translate_codes(population.codes, population.symbols);
    population.known = NOTHING_KNOWN;
}

}  // namespace gep
