// The breeding operators, each written once over either form of sizes and any source of draws,
// and each drawing in its stated order. An operator works on chromosomes picked distinct and
// computes every picked row from that row's codes as it found them; rows not picked are left
// as they are.
//
// `known`, when given, holds what is known of each gene (chromosome-major, -1 for nothing): it
// goes with the genes an operator keeps whole, and a gene an operator changes becomes unknown.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "breeding/rows.hpp"
#include "breeding/selection.hpp"
#include "breeding/tournament.hpp"
#include "genome/plan.hpp"
#include "genome/sizes.hpp"
#include "random/stream_source.hpp"

namespace gep {

// Everything an operator works on besides its draws.
template <class Sizes>
struct BreedingPlace {
    const Sizes& sizes;
    typename Sizes::Scratch& scratch;
    SymbolCode* codes;
    std::int32_t* known;  // may be null
    SymbolCode* row(std::int32_t c) const { return chromosome_row(sizes, codes, c); }
    void forget(std::int32_t c, std::int32_t g) const {
        if (known != nullptr) known[std::int64_t{c} * sizes.genes() + g] = -1;
    }
    std::int32_t* known_of(std::int32_t c) const { return known + std::int64_t{c} * sizes.genes(); }
};

// A sequence that starts with a function, copied to the root.
template <class Sizes, DrawSource Source>
void ris_transposition(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const auto lengths = static_cast<std::int32_t>(s.ris_lengths().size());
    for (const std::int32_t c : pick_distinct(s, at.scratch, s.ris_count(), random)) {
        const std::int32_t g = random.random_in_range(0, s.genes() - 1);
        const std::int32_t root = g * s.gene_length();
        const std::int32_t last = root + s.head() - 2;  // the head's last place is never a start
        std::int32_t start = random.random_in_range(root + 1, last);
        const SymbolCode* const row = at.row(c);
        while (start <= last && row[start] > s.functions())
            ++start;
        if (start > last) continue;
        const std::int32_t length = s.ris_lengths()[random.random_in_range(1, lengths) - 1];
        insert_into_head(s, at.scratch, at.row(c), root, root, start, length);
        at.forget(c, g);
    }
}

// A sequence from anywhere, inserted after the root.
template <class Sizes, DrawSource Source>
void is_transposition(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const std::int32_t longest = s.largest_is_length();
    const auto lengths = static_cast<std::int32_t>(s.is_lengths().size());
    for (const std::int32_t c : pick_distinct(s, at.scratch, s.is_count(), random)) {
        const std::int32_t g = random.random_in_range(0, s.genes() - 1);
        const std::int32_t root = g * s.gene_length();
        // The row's last `longest` places never start a transposon.
        const std::int32_t source = random.random_in_range(0, s.length() - 1 - longest);
        const std::int32_t place = random.random_in_range(root + 1, root + s.head() - 1 - longest);
        const std::int32_t length = s.is_lengths()[random.random_in_range(1, lengths) - 1];
        insert_into_head(s, at.scratch, at.row(c), root, place, source, length);
        at.forget(c, g);
    }
}

// All positions are drawn before any is used. With one terminal only head positions change,
// each to a code other than the one it holds at that moment; with several, every drawn
// position draws its new code in order: a head position among all symbols, a tail position
// among the terminals.
template <class Sizes, DrawSource Source>
void point_mutation(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const std::int32_t count = s.mutation_points();
    std::int32_t* const positions = at.scratch.position_buffer(count);
    const auto gene_of = [&](std::int32_t p) { return p / s.gene_length(); };
    // With one terminal only head positions are kept, gathered in order as they are drawn
    // without a branch on the unpredictable head test; with several, every position.
    const bool several = s.terminals() > 1;
    std::int32_t kept = 0;
    with_draws(random, 1, s.population() * s.length(), [&](auto& draws) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t p = draws.next() - 1;
            positions[kept] = p;
            kept += several || s.in_head(p) ? 1 : 0;
        }
    });
    if (several) {
        // The bounds alternate, so each draw is asked alone.
        for (std::int32_t k = 0; k < kept; ++k) {
            const std::int32_t p = positions[k];
            const std::int32_t low = s.in_head(p) ? 1 : s.functions() + 1;
            SymbolCode& code = at.codes[p];
            std::int32_t drawn = 0;
            do {
                drawn = random.random_in_range(low, s.symbols());
            } while (drawn == code);
            code = static_cast<SymbolCode>(drawn);
            if (at.known != nullptr) at.known[gene_of(p)] = -1;
        }
        return;
    }
    DrawsInRange code_draws(random, 1, s.symbols());
    for (std::int32_t k = 0; k < kept; ++k) {
        SymbolCode& code = at.codes[positions[k]];
        code = static_cast<SymbolCode>(code_draws.next_other_than(code));
        if (at.known != nullptr) at.known[gene_of(positions[k])] = -1;
    }
}

// A stretch of a head reversed.
template <class Sizes, DrawSource Source>
void inversion(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    for (const std::int32_t c : pick_distinct(s, at.scratch, s.inversion_count(), random)) {
        const std::int32_t g = random.random_in_range(0, s.genes() - 1);
        const std::int32_t root = g * s.gene_length();
        const std::int32_t start = random.random_in_range(root, root + s.head() - 2);
        const std::int32_t end = random.random_in_range(start + 1, root + s.head() - 1);
        std::reverse(at.row(c) + start, at.row(c) + end + 1);
        at.forget(c, g);
    }
}

// Gene t of each picked chromosome to the front, genes 0 .. t-1 one place on.
template <class Sizes, DrawSource Source>
void gene_transposition(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const auto picks = pick_distinct(s, at.scratch, s.gene_transposition_count(), random);
    if (picks.empty()) return;
    DrawsInRange genes(random, 1, s.genes() - 1);
    for (const std::int32_t c : picks) {
        const std::int32_t t = genes.next();
        move_gene_to_front(s, at.row(c), t);
        if (at.known != nullptr) move_known_gene_to_front(s, at.known_of(c), t);
    }
}

// What is known of two chromosomes' genes after their codes from `point` to the row's end are
// exchanged: genes wholly behind the point change places; one the point falls inside is new.
template <class Sizes>
void swap_known_ends(const Sizes& sizes, std::int32_t* a, std::int32_t* b, std::int32_t point) {
    for (std::int32_t g = 0; g < sizes.genes(); ++g) {
        const std::int32_t start = g * sizes.gene_length();
        const bool behind = start >= point;
        const bool cut = start < point && point < start + sizes.gene_length();
        const std::int32_t x = a[g], y = b[g];
        a[g] = cut ? -1 : behind ? y : x;
        b[g] = cut ? -1 : behind ? x : y;
    }
}

template <class Sizes, DrawSource Source>
void one_point_recombination(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const auto picks = pick_distinct(s, at.scratch, 2 * s.one_point_pairs(), random);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t point = random.random_in_range(1, s.length() - 1);
        swap_row_ends(s, at.row(picks[k]), at.row(picks[k + 1]), point);
        if (at.known != nullptr)
            swap_known_ends(s, at.known_of(picks[k]), at.known_of(picks[k + 1]), point);
    }
}

// The codes between two distinct points exchanged.
template <class Sizes, DrawSource Source>
void two_point_recombination(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const auto picks = pick_distinct(s, at.scratch, 2 * s.two_point_pairs(), random);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t p = random.random_in_range(1, s.length() - 1);
        std::int32_t q = 0;
        do {
            q = random.random_in_range(1, s.length() - 1);
        } while (q == p);
        const std::int32_t low = std::min(p, q);
        const std::int32_t high = std::max(p, q);
        swap_codes(at.row(picks[k]) + low, at.row(picks[k + 1]) + low, high - low);
        if (at.known == nullptr) continue;
        // Genes wholly inside the exchanged part change places; one it cuts is new.
        std::int32_t* const x = at.known_of(picks[k]);
        std::int32_t* const y = at.known_of(picks[k + 1]);
        for (std::int32_t g = low / s.gene_length(); g * s.gene_length() < high; ++g) {
            const std::int32_t start = g * s.gene_length();
            if (low <= start && start + s.gene_length() <= high) {
                std::swap(x[g], y[g]);
            } else {
                x[g] = y[g] = -1;
            }
        }
    }
}

template <class Sizes, DrawSource Source>
void gene_recombination(const BreedingPlace<Sizes>& at, Source& random) {
    const Sizes& s = at.sizes;
    const auto picks = pick_distinct(s, at.scratch, 2 * s.gene_recombination_pairs(), random);
    if (picks.empty()) return;
    DrawsInRange genes(random, 0, s.genes() - 1);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t g = genes.next();
        swap_genes(s, at.row(picks[k]) + g * s.gene_length(),
                   at.row(picks[k + 1]) + g * s.gene_length());
        if (at.known != nullptr) std::swap(at.known_of(picks[k])[g], at.known_of(picks[k + 1])[g]);
    }
}

template <class Sizes, DrawSource Source>
void apply_step(BreedingStep step, const BreedingPlace<Sizes>& at, Source& random) {
    switch (step) {
        case BreedingStep::Ris:
            ris_transposition(at, random);
            break;
        case BreedingStep::Is:
            is_transposition(at, random);
            break;
        case BreedingStep::Mutation:
            point_mutation(at, random);
            break;
        case BreedingStep::Inversion:
            inversion(at, random);
            break;
        case BreedingStep::GeneTransposition:
            gene_transposition(at, random);
            break;
        case BreedingStep::OnePoint:
            one_point_recombination(at, random);
            break;
        case BreedingStep::TwoPoint:
            two_point_recombination(at, random);
            break;
        case BreedingStep::GeneRecombination:
            gene_recombination(at, random);
            break;
    }
}

// The next generation's codes into `children` from the evaluated `parents` (another image):
// selection, then the chain's steps in order. Only called when the average fitness is above 0.
template <class Sizes, class Statistics, DrawSource Source>
void breed_generation(const Sizes& sizes, typename Sizes::Scratch& scratch,
                      std::span<const BreedingStep> chain, const std::int32_t* fitness,
                      const Statistics& statistics, const SymbolCode* parents,
                      const std::int32_t* parents_known, SymbolCode* children,
                      std::int32_t* children_known, Source& random) {
    std::int32_t* const known = parents_known != nullptr ? children_known : nullptr;
    if (sizes.tournament_size() > 0)
        select_by_tournament(sizes, scratch, sizes.tournament_size(), fitness, parents,
                             parents_known, children, known, random);
    else
        select_by_roulette(sizes, scratch, fitness, statistics, parents, parents_known, children,
                           known, random);
    const BreedingPlace<Sizes> at{sizes, scratch, children, known};
    if constexpr (Sizes::FIXED) {
        // The classic chain is every step in order, spelled out so that each folds to its
        // operator (the two the classic experiment does not use, to nothing).
        (void)chain;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (apply_step(static_cast<BreedingStep>(I), at, random), ...);
        }
        (std::make_index_sequence<BREEDING_STEP_COUNT>{});
    } else {
        for (const BreedingStep step : chain)
            apply_step(step, at, random);
    }
}

}  // namespace gep
