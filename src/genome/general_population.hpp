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

// The characters of `codes` into `symbols`; a code outside the symbol table leaves its
// character as it was.
void translate_general_codes(const Experiment& experiment, std::span<const std::int32_t> codes,
                             std::span<char> symbols);

// K blocks of N genes each, laid flat one after another (block b from image position b*N*GL;
// a block may end inside a chromosome). Per block: every root drawn in 1..F, then gene by gene
// every other head position in 1..F+T and, with T >= 2 terminals, every tail position in
// F+1..F+T; with one terminal the tails take it without a draw.
template <DrawSource Source>
void create_general_population(const Experiment& experiment, Source& random,
                               GeneralPopulation& population) {
    const std::int32_t n = experiment.population;
    const std::int32_t head = experiment.head;
    const std::int32_t gene_length = experiment.gene_length();
    const std::int32_t functions = experiment.function_count();
    const std::int32_t terminals = experiment.terminal_count();
    population.codes.assign(static_cast<std::size_t>(experiment.image_length()), 0);
    population.symbols.assign(population.codes.size(), '\0');
    population.known.assign(
        static_cast<std::size_t>(n) * static_cast<std::size_t>(experiment.genes), -1);
    for (std::int32_t block = 0; block < experiment.genes; ++block) {
        std::int32_t* const genes = population.codes.data() + std::int64_t{block} * n * gene_length;
        for (std::int32_t i = 0; i < n; ++i)
            genes[i * gene_length] = random.random_in_range(1, functions);
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t k = 1; k < head; ++k)
                genes[i * gene_length + k] = random.random_in_range(1, functions + terminals);
            // One terminal needs no draw: the tail is that terminal.
            for (std::int32_t k = head; k < gene_length; ++k)
                genes[i * gene_length + k] =
                    terminals == 1 ? functions + 1
                                   : random.random_in_range(functions + 1, functions + terminals);
        }
    }
    translate_general_codes(experiment, population.codes, population.symbols);
}

}  // namespace gep
