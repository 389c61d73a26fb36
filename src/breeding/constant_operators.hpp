// The operators of the genes' constants (genome/constant_domain.hpp): the domain's mutation,
// inversion and transposition, and the mutation of the constants themselves, each drawing in
// its stated order from any source of draws.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "breeding/selection.hpp"
#include "genome/constant_domain.hpp"
#include "genome/sizes.hpp"
#include "random/random_source.hpp"

namespace gep {

// How many each operator takes per generation, as the other operators' counts.
struct ConstantCounts {
    std::int32_t domain_mutation_points = 0;
    std::int32_t domain_inversion_count = 0;
    std::int32_t domain_transposition_count = 0;
    std::vector<std::int32_t> domain_transposition_lengths{1, 2, 3};
    std::int32_t constant_mutation_count = 0;
};

namespace constant_operators_detail {

// What pick_distinct reads of the sizes: the population alone.
struct Members {
    static constexpr bool FIXED = false;
    std::int32_t n;
    std::int32_t population() const { return n; }
};

}  // namespace constant_operators_detail

// `count` distinct chromosomes as every other operator picks them (pick_distinct).
template <DrawSource Source>
std::vector<std::int32_t> pick_constant_chromosomes(const GeneConstants& constants,
                                                    std::int32_t count, Source& random) {
    RunTimeSizes::Scratch scratch;
    const constant_operators_detail::Members members{constants.shape.population};
    const auto picks = pick_distinct(members, scratch, count, random);
    return {picks.begin(), picks.end()};
}

// All positions are drawn first, each p in 1..N*K*t for domain entry p-1 of the population's
// domains; then each in order draws its new index in 0..Nc-1 again while it equals the index
// held at that moment. With one constant nothing is drawn.
template <DrawSource Source>
void domain_mutation(GeneConstants& constants, std::int32_t points, Source& random) {
    const ConstantShape& s = constants.shape;
    if (s.constants == 1 || points == 0) return;
    const std::int64_t entries = std::int64_t{s.population} * s.genes * s.domain;
    std::vector<std::int32_t> positions;
    positions.reserve(static_cast<std::size_t>(points));
    for (std::int32_t k = 0; k < points; ++k)
        positions.push_back(random.random_in_range(1, static_cast<std::int32_t>(entries)) - 1);
    for (const std::int32_t p : positions) {
        std::uint8_t& index = constants.domains[static_cast<std::size_t>(p)];
        std::int32_t drawn = 0;
        do {
            drawn = random.random_in_range(0, s.constants - 1);
        } while (drawn == index);
        index = static_cast<std::uint8_t>(drawn);
    }
}

// `count` distinct chromosomes (all picks first); for each, a gene g in 0..K-1, a start s in
// 0..t-2 and an end e in s+1..t-1: the gene's domain entries s..e reversed. Needs t >= 2.
template <DrawSource Source>
void domain_inversion(GeneConstants& constants, std::int32_t count, Source& random) {
    const ConstantShape& s = constants.shape;
    for (const std::int32_t c : pick_constant_chromosomes(constants, count, random)) {
        const std::int32_t g = random.random_in_range(0, s.genes - 1);
        const std::int32_t start = random.random_in_range(0, s.domain - 2);
        const std::int32_t end = random.random_in_range(start + 1, s.domain - 1);
        const std::span<std::uint8_t> domain = constants.domain(c, g);
        std::reverse(domain.begin() + start, domain.begin() + end + 1);
    }
}

// `count` distinct chromosomes (all picks first); for each, a gene g in 0..K-1, a source s in
// 0..t-lmax (lmax the longest of `lengths`), a place q in 0..t-1, then r in 1..|lengths| for
// the length l = lengths[r-1]: entries s..s+l-1 of the gene's domain as it was are inserted
// before entry q, the entries from q on move l places on and those pushed past t are lost.
// Needs lmax <= t.
template <DrawSource Source>
void domain_transposition(GeneConstants& constants, std::int32_t count,
                          std::span<const std::int32_t> lengths, Source& random) {
    const ConstantShape& s = constants.shape;
    const std::int32_t longest = *std::max_element(lengths.begin(), lengths.end());
    const auto table = static_cast<std::int32_t>(lengths.size());
    for (const std::int32_t c : pick_constant_chromosomes(constants, count, random)) {
        const std::int32_t g = random.random_in_range(0, s.genes - 1);
        const std::int32_t source = random.random_in_range(0, s.domain - longest);
        const std::int32_t place = random.random_in_range(0, s.domain - 1);
        const std::int32_t length =
            lengths[static_cast<std::size_t>(random.random_in_range(1, table) - 1)];
        const std::span<std::uint8_t> domain = constants.domain(c, g);
        const std::vector<std::uint8_t> was(domain.begin(), domain.end());
        std::vector<std::uint8_t> now(was.begin(), was.begin() + place);
        now.insert(now.end(), was.begin() + source, was.begin() + source + length);
        now.insert(now.end(), was.begin() + place, was.end());
        std::copy_n(now.begin(), domain.size(), domain.begin());
    }
}

// `count` distinct chromosomes (all picks first); for each, a gene g in 0..K-1, a constant i in
// 0..Nc-1, and a fresh constant in place of constant i, as draw_constant draws it.
template <DrawSource Source>
void constant_mutation(GeneConstants& constants, std::int32_t count, Source& random) {
    const ConstantShape& s = constants.shape;
    for (const std::int32_t c : pick_constant_chromosomes(constants, count, random)) {
        const std::int32_t g = random.random_in_range(0, s.genes - 1);
        const std::int32_t i = random.random_in_range(0, s.constants - 1);
        constants.constants(c, g)[static_cast<std::size_t>(i)] =
            draw_constant(random, s.low, s.high);
    }
}

}  // namespace gep
