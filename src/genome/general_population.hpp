// A population of any experiment's shape, and its creation: the same draws in the same order as
// the classic creation, with the experiment's lengths.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "experiment/experiment.hpp"
#include "random/random_source.hpp"

namespace gep {

// N chromosomes of L codes (chromosome-major) and their characters; per gene (N x K), the
// result the evaluator gave it while it is unchanged since, or -1.
struct GeneralPopulation {
    std::vector<std::int32_t> codes;
    std::vector<char> symbols;
    std::vector<std::int32_t> known;
};

// K blocks of N genes each, laid flat one after another (block b from image position b*N*GL;
// a block may end inside a chromosome). Per block: every root drawn in 1..F, then every other
// head position in 1..F+1, gene by gene; tails take the terminal without a draw.
void create_general_population(const Experiment& experiment, RandomSource& random,
                               GeneralPopulation& population);

// The characters of `codes` into `symbols`; a code outside the symbol table leaves its
// character as it was.
void translate_general_codes(const Experiment& experiment, std::span<const std::int32_t> codes,
                             std::span<char> symbols);

}  // namespace gep
