// The populations of both forms of sizes and their creation: the fixed sizes' arrays
// (`Population`, genome.hpp) and the run-time sizes' lists, drawn in the same order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "genome/creation.hpp"
#include "genome/genome.hpp"
#include "genome/plan.hpp"
#include "genome/sizes.hpp"
#include "random/random_source.hpp"

namespace gep {

// Fills both images with a new random population of well-formed genes.
void create_population(RandomSource& random, Population& population);

// N chromosomes of L byte codes (chromosome-major) and the image's spare codes, and their
// characters; per gene (N x K), the result the evaluator gave it while it is unchanged since,
// or -1.
struct RunTimePopulation {
    std::vector<SymbolCode> codes;
    std::vector<char> symbols;
    std::vector<std::int32_t> known;
};

// The characters of `codes` into `symbols`; a code outside the symbol table leaves its
// character as it was.
void translate_run_time_codes(const EnginePlan& plan, std::span<const SymbolCode> codes,
                              std::span<char> symbols);

// Empty images of the plan's sizes, nothing known of their genes.
void clear_run_time_population(const EnginePlan& plan, RunTimePopulation& population);

// A new population of the experiment's sizes, as create_codes draws it.
template <DrawSource Source>
void create_run_time_population(const EnginePlan& plan, const RunTimeSizes& sizes, Source& random,
                                RunTimePopulation& population) {
    clear_run_time_population(plan, population);
    create_codes(sizes, random, population.codes.data());
    translate_run_time_codes(plan, population.codes, population.symbols);
}

template <DrawSource Source>
void create_run_time_population(const EnginePlan& plan, Source& random,
                                RunTimePopulation& population) {
    create_run_time_population(plan, RunTimeSizes(plan), random, population);
}

}  // namespace gep
