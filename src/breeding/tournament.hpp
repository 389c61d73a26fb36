// Tournament selection over either form of sizes: each child is the fittest of a few
// chromosomes drawn with replacement.
#pragma once

#include <cstdint>

#include "breeding/rows.hpp"
#include "breeding/selection.hpp"
#include "random/stream_source.hpp"

namespace gep {

// Selection from `parents` into `children`, two distinct images: for child 0, 1, .., N-1 in turn,
// `size` members drawn in 0..N-1, one draw each; the child is a copy of the first drawn of the
// highest fitness, with what is known of its genes when `known` is given. Every draw comes
// before any copy.
template <class Sizes, class Scratch, DrawSource Source>
void select_by_tournament(const Sizes& sizes, Scratch& scratch, std::int32_t size,
                          const std::int32_t* fitness, const SymbolCode* parents,
                          const std::int32_t* parents_known, SymbolCode* children,
                          std::int32_t* children_known, Source& random) {
    const std::int32_t n = sizes.population();
    std::int32_t* const winners = scratch.draw_buffer(n);
    with_draws(random, 0, n - 1, [&](auto& members) {
        for (std::int32_t k = 0; k < n; ++k) {
            std::int32_t winner = members.next();
            for (std::int32_t m = 1; m < size; ++m) {
                const std::int32_t member = members.next();
                if (fitness[member] > fitness[winner]) winner = member;
            }
            winners[k] = winner;
        }
    });
    for (std::int32_t k = 0; k < n; ++k)
        copy_parent_row(sizes, parents, parents_known, children, children_known, k, winners[k]);
}

}  // namespace gep
