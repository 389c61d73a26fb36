// Breeding for any experiment: selection and the plan's chain of operators, over the fixed sizes
// as constants where the plan has them and over the sizes read at run time otherwise; the same
// draws in the same order either way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "breeding/operators.hpp"
#include "evaluation/fitness.hpp"
#include "genome/plan.hpp"
#include "genome/sizes.hpp"
#include "random/random_source.hpp"
#include "random/stream_source.hpp"

namespace gep {

// One generation's breeding: what it reads and writes.
struct BreedingCall {
    std::span<const SymbolCode> parents;
    std::span<const std::int32_t> parents_known;
    std::span<const std::int32_t> fitness;
    const PopulationStatistics& statistics;
    std::span<SymbolCode> children;
    std::span<std::int32_t> children_known;
    RandomSource& random;
};

// What breeding reuses from one generation to the next: the experiment's sizes, worked out
// once, and the lists the operators fill.
class Breeder {
  public:
    // FixedWhenTheyAre breeds an experiment of the fixed sizes with them as constants (the same
    // children), RunTime always with the sizes read at run time.
    enum class Sizes { FixedWhenTheyAre, RunTime };
    explicit Breeder(const EnginePlan& plan, Sizes sizes = Sizes::FixedWhenTheyAre);

    // The next generation's codes into `children` from the evaluated `parents` (another image
    // of N x L codes; `children` also has the IMAGE_SPARE codes after them, image_size()):
    // selection, then the experiment's chain of steps in its order. What is known of the
    // parents' genes goes with them where they stay whole; a gene an operator changes becomes
    // unknown (-1). Compiled for the generator and for a stream of its blocks, which gives the
    // same draws.
    template <DrawSource Source>
    void breed(std::span<const SymbolCode> parents, std::span<const std::int32_t> parents_known,
               std::span<const std::int32_t> fitness, const PopulationStatistics& statistics,
               std::span<SymbolCode> children, std::span<std::int32_t> children_known,
               Source& random) {
        check_room(children);
        breed_generation(sizes_, scratch_, steps_, fitness.data(), statistics, parents.data(),
                         parents_known.data(), children.data(), children_known.data(), random);
    }

    // The same, the generator read as one stream of blocks in the instructions of the kernels
    // in use, and with the fixed sizes as constants where the experiment has them.
    void breed(std::span<const SymbolCode> parents, std::span<const std::int32_t> parents_known,
               std::span<const std::int32_t> fitness, const PopulationStatistics& statistics,
               std::span<SymbolCode> children, std::span<std::int32_t> children_known,
               RandomSource& random);

    const RunTimeSizes& sizes() const { return sizes_; }

    // The breeder's state as the compiled breeding takes it.
    struct Work {
        const RunTimeSizes& sizes;
        RunTimeSizes::Scratch& scratch;
        std::span<const BreedingStep> steps;
    };

  private:
    // Rows are moved in words that may reach into the spare codes after the image.
    void check_room(std::span<const SymbolCode> children) const;

    RunTimeSizes sizes_;
    RunTimeSizes::Scratch scratch_;
    std::span<const BreedingStep> steps_;
    bool fixed_;
};

}  // namespace gep
