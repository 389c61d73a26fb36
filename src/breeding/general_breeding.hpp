// Breeding for an experiment of any shape: the operators over sizes read from the experiment,
// its counts, length tables and chain, drawing in the same order as the classic chain.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "breeding/operators.hpp"
#include "evaluation/general_evaluation.hpp"
#include "experiment/experiment.hpp"
#include "genome/sizes.hpp"
#include "random/random_source.hpp"
#include "random/stream_source.hpp"

namespace gep {

// An experiment's chain as steps; the chain's names are known (the experiment's rules see to it).
std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain);

// True when an experiment breeds with the classic experiment's sizes, counts, length tables and
// chain, whatever its symbols: it can then breed with those sizes as constants.
bool has_classic_sizes(const Experiment& experiment);

// One generation's breeding: what it reads and writes.
struct BreedingCall {
    std::span<const SymbolCode> parents;
    std::span<const std::int32_t> parents_known;
    std::span<const std::int32_t> fitness;
    const GeneralStatistics& statistics;
    std::span<SymbolCode> children;
    std::span<std::int32_t> children_known;
    RandomSource& random;
};

// What breeding reuses from one generation to the next: the experiment's sizes, worked out
// once, and the lists the operators fill.
class GeneralBreeder {
  public:
    // ClassicWhenTheyAre breeds an experiment of the classic sizes with them as constants (the
    // same children), RunTime always with the sizes read from the experiment.
    enum class Sizes { ClassicWhenTheyAre, RunTime };
    explicit GeneralBreeder(const Experiment& experiment, Sizes sizes = Sizes::ClassicWhenTheyAre);

    // The next generation's codes into `children` from the evaluated `parents` (another image
    // of N x L codes; `children` also has the IMAGE_SPARE codes after them, image_size()):
    // selection, then the experiment's chain of steps in its order. What is known of the
    // parents' genes goes with them where they stay whole; a gene an operator changes becomes
    // unknown (-1). Compiled for the generator and for a stream of its blocks, which gives the
    // same draws.
    template <DrawSource Source>
    void breed(std::span<const SymbolCode> parents, std::span<const std::int32_t> parents_known,
               std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
               std::span<SymbolCode> children, std::span<std::int32_t> children_known,
               Source& random) {
        check_room(children);
        breed_generation(sizes_, scratch_, steps_, fitness.data(), statistics, parents.data(),
                         parents_known.data(), children.data(), children_known.data(), random);
    }

    // The same, the generator read as one stream of blocks in the instructions of the kernels
    // in use, and with the classic sizes as constants where the experiment has them.
    void breed(std::span<const SymbolCode> parents, std::span<const std::int32_t> parents_known,
               std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
               std::span<SymbolCode> children, std::span<std::int32_t> children_known,
               RandomSource& random);

    const ExperimentSizes& sizes() const { return sizes_; }

    // The breeder's state as the compiled breeding takes it.
    struct Work {
        const ExperimentSizes& sizes;
        ExperimentSizes::Scratch& scratch;
        const std::vector<BreedingStep>& steps;
    };

  private:
    // Rows are moved in words that may reach into the spare codes after the image.
    void check_room(std::span<const SymbolCode> children) const;

    ExperimentSizes sizes_;
    ExperimentSizes::Scratch scratch_;
    std::vector<BreedingStep> steps_;
    bool classic_;
};

}  // namespace gep
