// A population of run-time sizes, and its creation: the same draws in the same order as the
// fixed sizes' creation, with the plan's lengths.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "experiment/experiment.hpp"
#include "genome/creation.hpp"
#include "genome/genome.hpp"
#include "genome/plan.hpp"
#include "genome/sizes.hpp"
#include "random/random_source.hpp"

namespace gep {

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

// The codes of a chromosome's characters; 0 for a character that is not one of the symbols.
std::vector<SymbolCode> general_codes(const Experiment& experiment, std::string_view chromosome);

// A new population of the experiment's sizes, as create_codes draws it.
// Empty images of the plan's sizes, nothing known of their genes.
void clear_run_time_population(const EnginePlan& plan, RunTimePopulation& population);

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
