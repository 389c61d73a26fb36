/*
 * Turns an experiment's chain of names into steps and breeds one generation for a GeneralBreeder
 * by choosing among four compiled forms. The constructor works out the sizes and steps once. It
 * also records whether the experiment matches the classic experiment in every size, count, length
 * table and chain, and whether the caller asked for ClassicWhenTheyAre. Each call to breed checks
 * the children's room, then sends the breeder's state and the call's spans to one of four
 * functions, picked by that flag and by the kernels in use. Every path wraps the caller's
 * generator in a stream of its own before breed_generation runs.
 */
#include "breeding/general_breeding.hpp"

#include <algorithm>
#include <stdexcept>

namespace gep {

std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain) {
    std::vector<BreedingStep> steps;
    for (const std::string& name : chain) {
        // A step is the name's index in DEFAULT_CHAIN. A name not found there is skipped, a
        // repeated name gives a repeated step, and the chain's order is kept.
        const auto at = std::find(DEFAULT_CHAIN.begin(), DEFAULT_CHAIN.end(), name);
        if (at != DEFAULT_CHAIN.end())
            steps.push_back(static_cast<BreedingStep>(at - DEFAULT_CHAIN.begin()));
    }
    return steps;
}

// Symbols are compared only by their counts, so an experiment with other functions or terminals
// still passes.
bool has_classic_sizes(const Experiment& e) {
    const Experiment& c = CLASSIC_EXPERIMENT;
    return e.population == c.population && e.genes == c.genes && e.head == c.head &&
           e.gene_length() == c.gene_length() && e.function_count() == c.function_count() &&
           e.terminal_count() == c.terminal_count() && e.ris_count == c.ris_count &&
           e.is_count == c.is_count && e.gene_transposition_count == c.gene_transposition_count &&
           e.mutation_points == c.mutation_points && e.one_point_pairs == c.one_point_pairs &&
           e.gene_recombination_pairs == c.gene_recombination_pairs &&
           e.two_point_pairs == c.two_point_pairs && e.inversion_count == c.inversion_count &&
           e.ris_lengths == c.ris_lengths && e.is_lengths == c.is_lengths && e.chain == c.chain;
}

// classic_ is set only when the caller allowed it and the experiment has the classic sizes.
// RunTime always leaves it false.
GeneralBreeder::GeneralBreeder(const Experiment& experiment, Sizes sizes)
    : sizes_(experiment),
      steps_(breeding_steps(experiment.chain)),
      classic_(sizes == Sizes::ClassicWhenTheyAre && has_classic_sizes(experiment)) {}

void GeneralBreeder::check_room(std::span<const SymbolCode> children) const {
    // The product is taken in 64 bits so that a large population times length cannot overflow. For
    // example, 100 chromosomes of 50 codes need 5000 + IMAGE_SPARE codes.
    const std::int64_t needed = std::int64_t{sizes_.population()} * sizes_.length() + IMAGE_SPARE;
    if (static_cast<std::int64_t>(children.size()) < needed)
        throw std::length_error("an image bred into lacks the spare codes after its last gene");
}

namespace {

// The generation's breeding with a stream of its own, once in the baseline instructions and
// once for AVX2. With the classic sizes as constants it is compiled as one function, every
// call inlined, as the classic chain is; with sizes read at run time the operators stay calls,
// which cost little beside their loops and keep the build quick.
template <Kernels K>
void breed_classic(GeneralBreeder::Work& work, const BreedingCall& call) {
    StreamSource stream(call.random, K);
    // The classic sizes are compile-time constants here, unlike work.sizes on the run-time path.
    // The scratch is fresh on each call rather than the breeder's own.
    static constexpr ClassicSizes CLASSIC;
    ClassicSizes::Scratch scratch;
    breed_generation(CLASSIC, scratch, work.steps, call.fitness.data(), call.statistics,
                     call.parents.data(), call.parents_known.data(), call.children.data(),
                     call.children_known.data(), stream);
}

template <Kernels K>
void breed_run_time(GeneralBreeder::Work& work, const BreedingCall& call) {
    StreamSource stream(call.random, K);
    breed_generation(work.sizes, work.scratch, work.steps, call.fitness.data(), call.statistics,
                     call.parents.data(), call.parents_known.data(), call.children.data(),
                     call.children_known.data(), stream);
}

__attribute__((flatten)) void breed_classic_baseline(GeneralBreeder::Work& work,
                                                     const BreedingCall& call) {
    breed_classic<Kernels::Sse2>(work, call);
}

__attribute__((target("avx2"), flatten)) void breed_classic_avx2(GeneralBreeder::Work& work,
                                                                 const BreedingCall& call) {
    breed_classic<Kernels::Avx2>(work, call);
}

}  // namespace

void GeneralBreeder::breed(std::span<const SymbolCode> parents,
                           std::span<const std::int32_t> parents_known,
                           std::span<const std::int32_t> fitness,
                           const GeneralStatistics& statistics, std::span<SymbolCode> children,
                           std::span<std::int32_t> children_known, RandomSource& random) {
    // Checked before any draw, so a short image throws without advancing the generator.
    check_room(children);
    Work work{sizes_, scratch_, steps_};
    const BreedingCall call{parents,  parents_known,  fitness, statistics,
                            children, children_known, random};
    // The kernels are read on every call, not fixed when the breeder is built.
    const bool avx2 = chosen_kernels() == Kernels::Avx2;
    if (classic_) {
        if (avx2) {
            breed_classic_avx2(work, call);
        } else {
            breed_classic_baseline(work, call);
        }
    } else if (avx2) {
        breed_run_time<Kernels::Avx2>(work, call);
    } else {
        breed_run_time<Kernels::Sse2>(work, call);
    }
}

}  // namespace gep
