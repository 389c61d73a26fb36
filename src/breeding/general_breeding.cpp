#include "breeding/general_breeding.hpp"

#include <algorithm>
#include <stdexcept>

namespace gep {

std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain) {
    std::vector<BreedingStep> steps;
    for (const std::string& name : chain) {
        const auto at = std::find(DEFAULT_CHAIN.begin(), DEFAULT_CHAIN.end(), name);
        if (at != DEFAULT_CHAIN.end())
            steps.push_back(static_cast<BreedingStep>(at - DEFAULT_CHAIN.begin()));
    }
    return steps;
}

void build_general_wheel(const Experiment& experiment, std::span<const std::int32_t> fitness,
                         const GeneralStatistics& statistics, std::vector<std::int32_t>& wheel) {
    const ExperimentSizes sizes(experiment);
    ExperimentSizes::Scratch scratch;
    wheel.resize(fitness.size());
    build_roulette_wheel(sizes, scratch, fitness.data(), statistics.relative_fitness_sum,
                         statistics.average_fitness, wheel.data());
}

GeneralBreeder::GeneralBreeder(const Experiment& experiment)
    : sizes_(experiment), steps_(breeding_steps(experiment.chain)) {}

void GeneralBreeder::check_room(std::span<const SymbolCode> children) const {
    const std::int64_t needed = std::int64_t{sizes_.population()} * sizes_.length() + IMAGE_SPARE;
    if (static_cast<std::int64_t>(children.size()) < needed)
        throw std::length_error("an image bred into lacks the spare codes after its last gene");
}

namespace {

// The generation's breeding as one function with its own stream, every call inlined, once in
// the baseline instructions and once for AVX2, as the classic chain is compiled.
template <Kernels K>
void breed_with_stream(const ExperimentSizes& sizes, ExperimentSizes::Scratch& scratch,
                       std::vector<SymbolCode>& spare, std::span<const BreedingStep> steps,
                       std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
                       std::span<const SymbolCode> parents,
                       std::span<const std::int32_t> parents_known, std::span<SymbolCode> children,
                       std::span<std::int32_t> children_known, RandomSource& random) {
    StreamSource stream(random, K);
    breed_generation(sizes, scratch, spare, steps, fitness.data(), statistics, parents.data(),
                     parents_known.data(), children.data(), children_known.data(), stream);
}

__attribute__((flatten)) void breed_baseline(
    const ExperimentSizes& sizes, ExperimentSizes::Scratch& scratch, std::vector<SymbolCode>& spare,
    std::span<const BreedingStep> steps, std::span<const std::int32_t> fitness,
    const GeneralStatistics& statistics, std::span<const SymbolCode> parents,
    std::span<const std::int32_t> parents_known, std::span<SymbolCode> children,
    std::span<std::int32_t> children_known, RandomSource& random) {
    breed_with_stream<Kernels::Sse2>(sizes, scratch, spare, steps, fitness, statistics, parents,
                                     parents_known, children, children_known, random);
}

__attribute__((target("avx2"), flatten)) void breed_avx2(
    const ExperimentSizes& sizes, ExperimentSizes::Scratch& scratch, std::vector<SymbolCode>& spare,
    std::span<const BreedingStep> steps, std::span<const std::int32_t> fitness,
    const GeneralStatistics& statistics, std::span<const SymbolCode> parents,
    std::span<const std::int32_t> parents_known, std::span<SymbolCode> children,
    std::span<std::int32_t> children_known, RandomSource& random) {
    breed_with_stream<Kernels::Avx2>(sizes, scratch, spare, steps, fitness, statistics, parents,
                                     parents_known, children, children_known, random);
}

}  // namespace

void GeneralBreeder::breed(std::span<const SymbolCode> parents,
                           std::span<const std::int32_t> parents_known,
                           std::span<const std::int32_t> fitness,
                           const GeneralStatistics& statistics, std::span<SymbolCode> children,
                           std::span<std::int32_t> children_known, RandomSource& random) {
    check_room(children);
    if (chosen_kernels() == Kernels::Avx2) {
        breed_avx2(sizes_, scratch_, spare_, steps_, fitness, statistics, parents, parents_known,
                   children, children_known, random);
    } else {
        breed_baseline(sizes_, scratch_, spare_, steps_, fitness, statistics, parents,
                       parents_known, children, children_known, random);
    }
}

}  // namespace gep
