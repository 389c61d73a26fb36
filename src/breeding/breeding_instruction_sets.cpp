// The breeding chain compiled whole for each instruction set, every call inlined, so that the
// stream of draws can stay in registers; the kernels in use choose between them at run time.
#include "breeding/breeding.hpp"

namespace gep {

// flatten: every call inlined where it can be, compiled with this function's instructions.
__attribute__((flatten)) void breed_codes_baseline(const CodeImage& parents,
                                                   const FitnessTable& fitness,
                                                   const PopulationStatistics& statistics,
                                                   CodeImage& children, RandomSource& random,
                                                   const GeneKnowledge* parents_known,
                                                   GeneKnowledge* children_known) {
    StreamSource stream(random, Kernels::Sse2);
    breed_codes(parents, fitness, statistics, children, stream, parents_known, children_known);
}

__attribute__((target("avx2"), flatten)) void breed_codes_avx2(
    const CodeImage& parents, const FitnessTable& fitness, const PopulationStatistics& statistics,
    CodeImage& children, RandomSource& random, const GeneKnowledge* parents_known,
    GeneKnowledge* children_known) {
    StreamSource stream(random, Kernels::Avx2);
    breed_codes(parents, fitness, statistics, children, stream, parents_known, children_known);
}

}  // namespace gep
