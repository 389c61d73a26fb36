#include "genome/sizes.hpp"

namespace gep {

ExperimentSizes::ExperimentSizes(const Experiment& experiment)
    : e_(experiment),
      population_(experiment.population),
      genes_(experiment.genes),
      head_(experiment.head),
      gene_length_(experiment.gene_length()),
      length_(experiment.chromosome_length()),
      functions_(experiment.function_count()),
      terminals_(experiment.terminal_count()),
      largest_is_length_(experiment.largest_is_length()),
      in_head_(static_cast<std::size_t>(experiment.image_length())) {
    for (std::size_t p = 0; p < in_head_.size(); ++p)
        in_head_[p] =
            static_cast<std::int32_t>(p % static_cast<std::size_t>(length_)) % gene_length_ < head_;
}

}  // namespace gep
