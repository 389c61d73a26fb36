/*
 * Reads the run-time sizes from a plan and precomputes, for every image position, whether it lies
 * in a gene's head.
 */
#include "genome/sizes.hpp"

namespace gep {

RunTimeSizes::RunTimeSizes(const EnginePlan& plan)
    : plan_(plan),
      population_(plan.population),
      genes_(plan.genes),
      head_(plan.head),
      gene_length_(plan.gene_length),
      length_(plan.length),
      functions_(plan.functions),
      terminals_(plan.terminals),
      in_head_(static_cast<std::size_t>(plan.image_length)) {
    // Offset in gene is (p mod L) mod gene length: with L 90, gene 15, head 7, p = 97 gives 7,
    // which is tail.
    for (std::size_t p = 0; p < in_head_.size(); ++p)
        in_head_[p] =
            static_cast<std::int32_t>(p % static_cast<std::size_t>(length_)) % gene_length_ < head_;
}

}  // namespace gep
