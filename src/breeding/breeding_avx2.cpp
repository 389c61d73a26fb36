#include "breeding/breeding.hpp"

namespace gep {

// flatten: every call inlined where it can be, compiled with this function's instructions.
__attribute__((target("avx2"), flatten)) void breed_codes_avx2(
    const CodeImage& parents, const FitnessTable& fitness, const PopulationStatistics& statistics,
    CodeImage& children, StreamSource& random, const GeneKnowledge* parents_known,
    GeneKnowledge* children_known) {
    breed_codes(parents, fitness, statistics, children, random, parents_known, children_known);
}

}  // namespace gep
