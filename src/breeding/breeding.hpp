// The fixed chain that turns one generation into the next: selection, the transpositions,
// mutation and the recombinations, in that order.
//
// The room of breeding: operators over the code image, each drawing in its stated order.
#pragma once

#include <type_traits>

#include "breeding/mutation.hpp"
#include "breeding/recombination.hpp"
#include "breeding/selection.hpp"
#include "breeding/transposition.hpp"
#include "evaluation/fitness.hpp"
#include "genome/genome.hpp"

namespace gep {

// The codes of the next generation, bred from an evaluated one in another image. Only called
// when the average fitness is above 0. The program's source is read as one stream of blocks for
// the whole generation.
template <DrawSource Source>
void breed_codes(const CodeImage& parents, const FitnessTable& fitness,
                 const PopulationStatistics& statistics, CodeImage& children, Source& random) {
    if constexpr (std::is_same_v<Source, RandomSource>) {
        StreamSource stream(random);
        breed_codes(parents, fitness, statistics, children, stream);
    } else {
        select_by_roulette(fitness, statistics, parents, children, random);
        ris_transposition(children, random);
        is_transposition(children, random);
        point_mutation(children, random);
        gene_transposition(children, random);
        one_point_recombination(children, random);
        gene_recombination(children, random);
    }
}

}  // namespace gep
