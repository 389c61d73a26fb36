#include "breeding/breeder.hpp"

#include <stdexcept>

namespace gep {

Breeder::Breeder(const EnginePlan& plan, Sizes sizes)
    : sizes_(plan),
      steps_(plan.chain),
      fixed_(sizes == Sizes::FixedWhenTheyAre && plan.fixed_sizes) {}

void Breeder::check_room(std::span<const SymbolCode> children) const {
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
void breed_fixed(Breeder::Work& work, const BreedingCall& call) {
    StreamSource stream(call.random, K);
    static constexpr FixedSizes FIXED;
    FixedSizes::Scratch scratch;
    breed_generation(FIXED, scratch, work.steps, call.fitness.data(), call.statistics,
                     call.parents.data(), call.parents_known.data(), call.children.data(),
                     call.children_known.data(), stream);
}

template <Kernels K>
void breed_run_time(Breeder::Work& work, const BreedingCall& call) {
    StreamSource stream(call.random, K);
    breed_generation(work.sizes, work.scratch, work.steps, call.fitness.data(), call.statistics,
                     call.parents.data(), call.parents_known.data(), call.children.data(),
                     call.children_known.data(), stream);
}

__attribute__((flatten)) void breed_fixed_baseline(Breeder::Work& work, const BreedingCall& call) {
    breed_fixed<Kernels::Sse2>(work, call);
}

__attribute__((target("avx2"), flatten)) void breed_fixed_avx2(Breeder::Work& work,
                                                               const BreedingCall& call) {
    breed_fixed<Kernels::Avx2>(work, call);
}

}  // namespace

void Breeder::breed(std::span<const SymbolCode> parents,
                    std::span<const std::int32_t> parents_known,
                    std::span<const std::int32_t> fitness, const PopulationStatistics& statistics,
                    std::span<SymbolCode> children, std::span<std::int32_t> children_known,
                    RandomSource& random) {
    check_room(children);
    Work work{sizes_, scratch_, steps_};
    const BreedingCall call{parents,  parents_known,  fitness, statistics,
                            children, children_known, random};
    const bool avx2 = chosen_kernels() == Kernels::Avx2;
    if (fixed_) {
        if (avx2) {
            breed_fixed_avx2(work, call);
        } else {
            breed_fixed_baseline(work, call);
        }
    } else if (avx2) {
        breed_run_time<Kernels::Avx2>(work, call);
    } else {
        breed_run_time<Kernels::Sse2>(work, call);
    }
}

}  // namespace gep
