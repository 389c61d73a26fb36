#pragma once

#include "breeding/mutation.hpp"
#include "breeding/recombination.hpp"
#include "breeding/selection.hpp"
#include "breeding/transposition.hpp"
#include "genome/fitness.hpp"
#include "genome/genome.hpp"

namespace gep {

// Turns an evaluated population into the next one. Only called when the average fitness is
// above 0; the symbol image is stale until the last step.
template <typename Source>
void breed_next_generation(Population& population, const FitnessTable& fitness,
                           const PopulationStatistics& statistics, Source& random) {
    select_by_roulette(fitness, statistics, population.codes, random);
    ris_transposition(population.codes, random);
    is_transposition(population.codes, random);
    point_mutation(population.codes, random);
    gene_transposition(population.codes, random);
    one_point_recombination(population.codes, random);
    gene_recombination(population.codes, random);
    translate_codes(population.codes, population.symbols);
}

}  // namespace gep
