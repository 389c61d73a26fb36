// The creation of a population, written once over either form of sizes.
#pragma once

#include <cstdint>

#include "genome/genome.hpp"
#include "genome/sizes.hpp"
#include "random/stream_source.hpp"

namespace gep {

// K blocks of N genes each, laid flat one after another (block b from image position b*N*GL;
// a block may end inside a chromosome). Per block: every root drawn in 1..F, then gene by gene
// every other head position in 1..F+T and, with T >= 2 terminals, every tail position in
// F+1..F+T; with one terminal the tails take it without a draw.
template <class Sizes, DrawSource Source>
void create_codes(const Sizes& sizes, Source& random, SymbolCode* codes) {
    const std::int32_t n = sizes.population();
    const std::int32_t head = sizes.head();
    const std::int32_t gene_length = sizes.gene_length();
    const std::int32_t functions = sizes.functions();
    const std::int32_t terminals = sizes.terminals();
    for (std::int32_t block = 0; block < sizes.genes(); ++block) {
        SymbolCode* const genes = codes + std::int64_t{block} * n * gene_length;
        {
            DrawsInRange roots(random, 1, functions);
            for (std::int32_t i = 0; i < n; ++i)
                genes[std::int64_t{i} * gene_length] = static_cast<SymbolCode>(roots.next());
        }
        if (terminals == 1) {
            DrawsInRange symbols(random, 1, functions + 1);
            for (std::int32_t i = 0; i < n; ++i) {
                SymbolCode* const gene = genes + std::int64_t{i} * gene_length;
                for (std::int32_t k = 1; k < head; ++k)
                    gene[k] = static_cast<SymbolCode>(symbols.next());
                // One terminal needs no draw: the tail is that terminal.
                for (std::int32_t k = head; k < gene_length; ++k)
                    gene[k] = static_cast<SymbolCode>(functions + 1);
            }
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            SymbolCode* const gene = genes + std::int64_t{i} * gene_length;
            for (std::int32_t k = 1; k < head; ++k)
                gene[k] = static_cast<SymbolCode>(random.random_in_range(1, functions + terminals));
            for (std::int32_t k = head; k < gene_length; ++k)
                gene[k] = static_cast<SymbolCode>(
                    random.random_in_range(functions + 1, functions + terminals));
        }
    }
}

}  // namespace gep
