// The population, one type over either form of sizes (arrays for the fixed sizes, lists for the
// run-time ones), and its creation, drawn in the same order for both.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "genome/creation.hpp"
#include "genome/genome.hpp"
#include "genome/plan.hpp"
#include "genome/sizes.hpp"
#include "random/random_source.hpp"

namespace gep {

// N chromosomes of L codes (chromosome-major) and the image's spare codes, and their characters;
// per gene (N x K), the result the evaluator gave it while it is unchanged since, or -1.
template <class Sizes>
struct PopulationOf {
    template <typename Fixed, typename T>
    using Storage = std::conditional_t<Sizes::FIXED, Fixed, std::vector<T>>;

    Storage<CodeImage, SymbolCode> codes{};
    Storage<SymbolImage, char> symbols{};
    // A cache of the genes' results: filled in by the engine's evaluation, which otherwise only
    // reads the population; whatever changes codes outside breeding must forget it (-1 for
    // every gene).
    mutable Storage<GeneKnowledge, std::int32_t> known = nothing_known();

  private:
    static Storage<GeneKnowledge, std::int32_t> nothing_known() {
        if constexpr (Sizes::FIXED)
            return NOTHING_KNOWN;
        else
            return {};
    }
};

using Population = PopulationOf<FixedSizes>;
using RunTimePopulation = PopulationOf<RunTimeSizes>;

// Fills both images with a new random population of well-formed genes.
void create_population(RandomSource& random, Population& population);

// The characters of `codes` into `symbols`; a code outside the symbol table leaves its
// character as it was.
void translate_codes(const EnginePlan& plan, std::span<const SymbolCode> codes,
                     std::span<char> symbols);

// The same for chromosome c's row alone.
void translate_chromosome(const EnginePlan& plan, std::span<const SymbolCode> codes,
                          std::span<char> symbols, std::int32_t c);

// Empty images of the plan's sizes, nothing known of their genes.
void clear_population(const EnginePlan& plan, RunTimePopulation& population);

// A new population of the experiment's sizes, as create_codes draws it.
template <DrawSource Source>
void create_population(const EnginePlan& plan, const RunTimeSizes& sizes, Source& random,
                       RunTimePopulation& population) {
    clear_population(plan, population);
    create_codes(sizes, random, population.codes.data());
    translate_codes(plan, population.codes, population.symbols);
}

template <DrawSource Source>
void create_population(const EnginePlan& plan, Source& random, RunTimePopulation& population) {
    create_population(plan, RunTimeSizes(plan), random, population);
}

}  // namespace gep
