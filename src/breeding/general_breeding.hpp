// Breeding for an experiment of any shape: the classic chain of selection and operators, with
// the experiment's counts, lengths and length tables, drawing in the same order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "evaluation/general_evaluation.hpp"
#include "experiment/experiment.hpp"
#include "random/random_source.hpp"
#include "random/stream_source.hpp"

namespace gep {

// The breeding steps, in the order of DEFAULT_CHAIN.
enum class BreedingStep {
    Ris,
    Is,
    Mutation,
    Inversion,
    GeneTransposition,
    OnePoint,
    TwoPoint,
    GeneRecombination
};

// An experiment's chain as steps; the chain's names are known (the experiment's rules see to it).
std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain);

// The cumulative wheel of 10*N units into `wheel`: entry i is (q_i + entry i-1) truncated, with
// q_i = (10*N*f_i) / (relative_fitness_sum * average_fitness).
void build_general_wheel(const Experiment& experiment, std::span<const std::int32_t> fitness,
                         const GeneralStatistics& statistics, std::vector<std::int32_t>& wheel);

// What breeding reuses from one generation to the next: the experiment's shape, worked out once,
// and the lists the operators fill.
class GeneralBreeder {
  public:
    explicit GeneralBreeder(const Experiment& experiment);

    // The next generation's codes into `children` from the evaluated `parents` (another image):
    // selection, then the experiment's chain of steps in its order.
    // What is known of the parents' genes goes with them where they stay whole; a gene an
    // operator changes becomes unknown (-1). Compiled for the generator and for a stream of its
    // blocks, which gives the same draws.
    template <DrawSource Source>
    void breed(std::span<const std::int32_t> parents, std::span<const std::int32_t> parents_known,
               std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
               std::span<std::int32_t> children, std::span<std::int32_t> children_known,
               Source& random);

    // `count` distinct chromosomes in 0..N-1 in the order drawn; a repeat uses up its draw. The
    // count is tested before each draw, so 0 draws nothing.
    template <DrawSource Source>
    const std::vector<std::int32_t>& pick(std::int32_t count, Source& random);

  private:
    template <DrawSource Source>
    void select(std::span<const std::int32_t> parents, std::span<const std::int32_t> parents_known,
                std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
                std::span<std::int32_t> children, Source& random);
    template <DrawSource Source>
    void transpose_root_sequences(std::span<std::int32_t> codes, Source& random);
    template <DrawSource Source>
    void transpose_insertion_sequences(std::span<std::int32_t> codes, Source& random);
    template <DrawSource Source>
    void mutate(std::span<std::int32_t> codes, Source& random);
    // Mutation with several terminals, where tails mutate too.
    template <DrawSource Source>
    void mutate_with_terminals(std::span<std::int32_t> codes, Source& random);
    // A stretch of a head reversed.
    template <DrawSource Source>
    void invert(std::span<std::int32_t> codes, Source& random);
    template <DrawSource Source>
    void transpose_genes(std::span<std::int32_t> codes, Source& random);
    template <DrawSource Source>
    void recombine_at_one_point(std::span<std::int32_t> codes, Source& random);
    template <DrawSource Source>
    void recombine_at_two_points(std::span<std::int32_t> codes, Source& random);
    template <DrawSource Source>
    void recombine_genes(std::span<std::int32_t> codes, Source& random);
    // The transposon old[from .. from+count-1] into the head at `at` of the gene at `root`, the
    // head from `at` on moved behind it and cut at the head's end; old is the row as found.
    void insert_into_head(std::int32_t* row, std::int32_t root, std::int32_t at, std::int32_t from,
                          std::int32_t count);
    std::int32_t* row(std::span<std::int32_t> codes, std::int32_t c) const {
        return codes.data() + std::int64_t{c} * length_;
    }
    // What is known of chromosome c's genes in the generation being bred.
    std::int32_t* known(std::int32_t c) const { return known_ + std::int64_t{c} * genes_; }

    const Experiment& experiment_;
    std::int32_t n_, genes_, head_, gene_length_, length_;
    std::int32_t terminal_;  // the first terminal's code, F+1
    std::int32_t terminal_count_;
    std::vector<BreedingStep> steps_;
    std::vector<char> in_head_;  // per image position: 1 in a gene's head
    std::vector<std::int32_t> wheel_, draws_, owner_, picks_, positions_, old_;
    std::vector<char> taken_;
    std::int32_t* known_ = nullptr;
};

}  // namespace gep
