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

// breed_codes as one function, everything it calls inlined into it, with a stream of draws of
// its own: the compiler then knows that no code written can overwrite the stream's place in its
// block, and keeps it in registers. In the baseline instructions, and compiled for AVX2 for when
// the AVX2 kernels are chosen: nothing outside that function is compiled for AVX2 (an inline
// function compiled for AVX2 in one place could be linked in for every caller). The same
// operations, so the same results.
void breed_codes_baseline(const CodeImage& parents, const FitnessTable& fitness,
                          const PopulationStatistics& statistics, CodeImage& children,
                          RandomSource& random, const GeneKnowledge* parents_known,
                          GeneKnowledge* children_known);
void breed_codes_avx2(const CodeImage& parents, const FitnessTable& fitness,
                      const PopulationStatistics& statistics, CodeImage& children,
                      RandomSource& random, const GeneKnowledge* parents_known,
                      GeneKnowledge* children_known);

// The codes of the next generation, bred from an evaluated one in another image. Only called
// when the average fitness is above 0. The program's source is read as one stream of blocks for
// the whole generation.
// With `parents_known` and `children_known`, what is known of the parents' genes goes with
// the genes each operator keeps whole; a gene it changes becomes unknown. Without them, the
// caller must forget what was known of the children.
template <DrawSource Source>
void breed_codes(const CodeImage& parents, const FitnessTable& fitness,
                 const PopulationStatistics& statistics, CodeImage& children, Source& random,
                 const GeneKnowledge* parents_known = nullptr,
                 GeneKnowledge* children_known = nullptr) {
    if constexpr (std::is_same_v<Source, RandomSource>) {
        if (chosen_kernels() == Kernels::Avx2) {
            breed_codes_avx2(parents, fitness, statistics, children, random, parents_known,
                             children_known);
        } else {
            breed_codes_baseline(parents, fitness, statistics, children, random, parents_known,
                                 children_known);
        }
    } else {
        GeneKnowledge* known = parents_known != nullptr ? children_known : nullptr;
        select_by_roulette(fitness, statistics, parents, children, random, parents_known, known);
        ris_transposition(children, random, known);
        is_transposition(children, random, known);
        point_mutation(children, random, known);
        gene_transposition(children, random, known);
        one_point_recombination(children, random, known);
        gene_recombination(children, random, known);
    }
}

}  // namespace gep
