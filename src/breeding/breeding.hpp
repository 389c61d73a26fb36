// The room of breeding: selection and the operators over the code image, each written once over
// either form of sizes (operators.hpp) and drawing in its stated order; the Breeder
// (breeder.hpp) runs an experiment's chain with the form its plan chooses.
//
// Here: the fixed sizes' default chain over the classic arrays, compiled as one function
// per instruction set.
#pragma once

#include <type_traits>
#include <vector>

#include "breeding/operators.hpp"
#include "evaluation/fitness.hpp"
#include "genome/genome.hpp"
#include "genome/sizes.hpp"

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

// The classic experiment's next generation: the operators over the classic sizes, in the
// default chain. The program's source is read as one stream of blocks for the whole generation.
// Without `parents_known` and `children_known`, the caller must forget what was known of the
// children.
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
        constexpr FixedSizes SIZES;
        FixedSizes::Scratch scratch;
        breed_generation(SIZES, scratch, {}, fitness.data(), statistics, parents.data(),
                         parents_known != nullptr ? parents_known->data() : nullptr,
                         children.data(),
                         children_known != nullptr ? children_known->data() : nullptr, random);
    }
}

}  // namespace gep
