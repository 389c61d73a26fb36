// The breeder's steps for any source of draws. The breeder's own file instantiates them for the
// generator and its stream; a test includes this header to drive them with scripted draws.
#pragma once

#include <algorithm>

#include "breeding/general_breeding.hpp"

namespace gep {

namespace general_breeding_detail {

// Draws in low .. high one at a time, for ranges wider than one value.
template <DrawSource Source>
struct WideDraws {
    Source& random;
    std::int32_t low, high;
    std::int32_t next() { return random.random_in_range(low, high); }
};

// `use` is given draws in low .. high: a run from blocks of values where one value covers the
// range, the wide draw one at a time above it.
template <DrawSource Source, typename Use>
void with_draws(Source& random, std::int32_t low, std::int32_t high, Use&& use) {
    if (high <= 32767) {
        DrawsInRange<Source> draws(random, low, high);
        use(draws);
    } else {
        WideDraws<Source> draws{random, low, high};
        use(draws);
    }
}

// Wheels of more values than this find a value's owner by a search instead of a table of every
// value, which would grow with ten times the population.
constexpr std::int32_t LARGEST_OWNER_TABLE = 1 << 22;

}  // namespace general_breeding_detail

using general_breeding_detail::LARGEST_OWNER_TABLE;
using general_breeding_detail::with_draws;

template <DrawSource Source>
const std::vector<std::int32_t>& GeneralBreeder::pick(std::int32_t count, Source& random) {
    picks_.clear();
    if (count == 0) return picks_;
    std::fill(taken_.begin(), taken_.end(), 0);
    with_draws(random, 0, n_ - 1, [&](auto& draws) {
        while (static_cast<std::int32_t>(picks_.size()) < count) {
            const std::int32_t r = draws.next();
            if (taken_[r] != 0) continue;
            taken_[r] = 1;
            picks_.push_back(r);
        }
    });
    return picks_;
}

template <DrawSource Source>
void GeneralBreeder::select(std::span<const std::int32_t> parents,
                            std::span<const std::int32_t> parents_known,
                            std::span<const std::int32_t> fitness,
                            const GeneralStatistics& statistics, std::span<std::int32_t> children,
                            Source& random) {
    build_general_wheel(experiment_, fitness, statistics, wheel_);
    const std::int32_t total = wheel_.back();
    draws_.resize(static_cast<std::size_t>(n_));
    with_draws(random, 1, total, [&](auto& wheel_values) {
        for (auto& d : draws_)
            d = wheel_values.next();
    });
    const auto copy_parent = [&](std::int32_t k, std::int32_t parent) {
        std::copy_n(parents.data() + std::int64_t{parent} * length_, length_, row(children, k));
        std::copy_n(parents_known.data() + std::int64_t{parent} * genes_, genes_, known(k));
    };
    if (total > LARGEST_OWNER_TABLE) {
        for (std::int32_t k = 0; k < n_; ++k)
            copy_parent(
                k, static_cast<std::int32_t>(
                       std::lower_bound(wheel_.begin(), wheel_.end(), draws_[k]) - wheel_.begin()));
        return;
    }
    // The owner of every wheel value: the lowest entry at least that value, which is the number
    // of entries below it (the wheel never decreases). Counted as the running sum of how many
    // entries each value ends, with no branch on the entries' unpredictable widths.
    owner_.assign(static_cast<std::size_t>(total) + 1, 0);
    for (std::int32_t i = 0; i < n_; ++i)
        ++owner_[static_cast<std::size_t>(wheel_[i])];
    std::int32_t below = 0;
    for (std::int32_t value = 0; value <= total; ++value) {
        const std::int32_t ending = owner_[value];
        owner_[value] = below;
        below += ending;
    }
    for (std::int32_t k = 0; k < n_; ++k)
        copy_parent(k, owner_[draws_[k]]);
}

template <DrawSource Source>
void GeneralBreeder::transpose_root_sequences(std::span<std::int32_t> codes, Source& random) {
    // A sequence that starts with a function, copied to the root.
    const auto ris_lengths = static_cast<std::int32_t>(experiment_.ris_lengths.size());
    for (const std::int32_t c : pick(experiment_.ris_count, random)) {
        const std::int32_t g = random.random_in_range(0, genes_ - 1);
        const std::int32_t root = g * gene_length_;
        const std::int32_t last = root + head_ - 2;  // the head's last position is never a start
        std::int32_t s = random.random_in_range(root + 1, last);
        std::int32_t* chromosome = row(codes, c);
        while (s <= last && chromosome[s] >= terminal_)
            ++s;
        if (s > last) continue;
        const std::int32_t length =
            experiment_.ris_lengths[random.random_in_range(1, ris_lengths) - 1];
        insert_into_head(chromosome, root, root, s, length);
        known(c)[g] = -1;
    }
}

template <DrawSource Source>
void GeneralBreeder::transpose_insertion_sequences(std::span<std::int32_t> codes, Source& random) {
    // A sequence from anywhere, inserted after the root.
    const std::int32_t longest = experiment_.largest_is_length();
    const auto is_lengths = static_cast<std::int32_t>(experiment_.is_lengths.size());
    for (const std::int32_t c : pick(experiment_.is_count, random)) {
        const std::int32_t g = random.random_in_range(0, genes_ - 1);
        const std::int32_t root = g * gene_length_;
        const std::int32_t source = random.random_in_range(0, length_ - 1 - longest);
        const std::int32_t at = random.random_in_range(root + 1, root + head_ - 1 - longest);
        const std::int32_t length =
            experiment_.is_lengths[random.random_in_range(1, is_lengths) - 1];
        insert_into_head(row(codes, c), root, at, source, length);
        known(c)[g] = -1;
    }
}

template <DrawSource Source>
void GeneralBreeder::mutate(std::span<std::int32_t> codes, Source& random) {
    const std::int32_t positions = n_ * length_;
    positions_.resize(static_cast<std::size_t>(experiment_.mutation_points));
    with_draws(random, 1, positions, [&](auto& position_draws) {
        for (auto& n : positions_)
            n = position_draws.next();
    });
    if (terminal_count_ > 1) {
        mutate_with_terminals(codes, random);
        return;
    }
    // Head positions gathered in order, without a branch on the unpredictable head test.
    std::size_t heads = 0;
    for (const std::int32_t n : positions_) {
        positions_[heads] = n - 1;
        heads += in_head_[static_cast<std::size_t>(n - 1)];
    }
    DrawsInRange<Source> codes_drawn(random, 1, terminal_);
    for (std::size_t k = 0; k < heads; ++k) {
        std::int32_t& code = codes[static_cast<std::size_t>(positions_[k])];
        code = codes_drawn.next_other_than(code);
        known_[positions_[k] / gene_length_] = -1;
    }
}

template <DrawSource Source>
void GeneralBreeder::mutate_with_terminals(std::span<std::int32_t> codes, Source& random) {
    // Every drawn position in order draws its new code: a head position among all symbols, a
    // tail position among the terminals. The bounds alternate, so each draw is asked alone.
    const std::int32_t last = terminal_ - 1 + terminal_count_;
    for (const std::int32_t n : positions_) {
        const auto p = static_cast<std::size_t>(n - 1);
        const std::int32_t low = in_head_[p] != 0 ? 1 : terminal_;
        std::int32_t& code = codes[p];
        std::int32_t drawn = 0;
        do {
            drawn = random.random_in_range(low, last);
        } while (drawn == code);
        code = drawn;
        known_[p / static_cast<std::size_t>(gene_length_)] = -1;
    }
}

template <DrawSource Source>
void GeneralBreeder::invert(std::span<std::int32_t> codes, Source& random) {
    for (const std::int32_t c : pick(experiment_.inversion_count, random)) {
        const std::int32_t g = random.random_in_range(0, genes_ - 1);
        const std::int32_t root = g * gene_length_;
        const std::int32_t start = random.random_in_range(root, root + head_ - 2);
        const std::int32_t end = random.random_in_range(start + 1, root + head_ - 1);
        std::int32_t* chromosome = row(codes, c);
        std::reverse(chromosome + start, chromosome + end + 1);
        known(c)[g] = -1;
    }
}

template <DrawSource Source>
void GeneralBreeder::transpose_genes(std::span<std::int32_t> codes, Source& random) {
    for (const std::int32_t c : pick(experiment_.gene_transposition_count, random)) {
        const std::int32_t t = random.random_in_range(1, genes_ - 1);
        std::int32_t* chromosome = row(codes, c);
        // Gene t to the front, genes 0..t-1 one place on.
        std::rotate(chromosome, chromosome + t * gene_length_, chromosome + (t + 1) * gene_length_);
        std::rotate(known(c), known(c) + t, known(c) + t + 1);
    }
}

template <DrawSource Source>
void GeneralBreeder::recombine_at_one_point(std::span<std::int32_t> codes, Source& random) {
    const auto& one_point = pick(2 * experiment_.one_point_pairs, random);
    for (std::size_t k = 0; k + 1 < one_point.size(); k += 2) {
        const std::int32_t point = random.random_in_range(1, length_ - 1);
        const std::int32_t a = one_point[k];
        const std::int32_t b = one_point[k + 1];
        std::swap_ranges(row(codes, a) + point, row(codes, a) + length_, row(codes, b) + point);
        // Genes wholly behind the point change places; one the point falls inside is new.
        const std::int32_t cut = point / gene_length_;
        const std::int32_t whole = point % gene_length_ == 0 ? cut : cut + 1;
        if (whole != cut) known(a)[cut] = known(b)[cut] = -1;
        std::swap_ranges(known(a) + whole, known(a) + genes_, known(b) + whole);
    }
}

template <DrawSource Source>
void GeneralBreeder::recombine_at_two_points(std::span<std::int32_t> codes, Source& random) {
    const auto& pairs = pick(2 * experiment_.two_point_pairs, random);
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::int32_t p = random.random_in_range(1, length_ - 1);
        std::int32_t q = 0;
        do {
            q = random.random_in_range(1, length_ - 1);
        } while (q == p);
        const std::int32_t lo = std::min(p, q);
        const std::int32_t hi = std::max(p, q);
        const std::int32_t a = pairs[k];
        const std::int32_t b = pairs[k + 1];
        std::swap_ranges(row(codes, a) + lo, row(codes, a) + hi, row(codes, b) + lo);
        // Genes wholly inside the exchanged part change places; one it cuts is new.
        for (std::int32_t g = lo / gene_length_; g * gene_length_ < hi; ++g) {
            const std::int32_t start = g * gene_length_;
            if (lo <= start && start + gene_length_ <= hi) {
                std::swap(known(a)[g], known(b)[g]);
            } else {
                known(a)[g] = known(b)[g] = -1;
            }
        }
    }
}

template <DrawSource Source>
void GeneralBreeder::recombine_genes(std::span<std::int32_t> codes, Source& random) {
    const auto& pairs = pick(2 * experiment_.gene_recombination_pairs, random);
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::int32_t g = random.random_in_range(0, genes_ - 1);
        std::int32_t* a = row(codes, pairs[k]) + g * gene_length_;
        std::swap_ranges(a, a + gene_length_, row(codes, pairs[k + 1]) + g * gene_length_);
        std::swap(known(pairs[k])[g], known(pairs[k + 1])[g]);
    }
}

template <DrawSource Source>
void GeneralBreeder::breed(std::span<const std::int32_t> parents,
                           std::span<const std::int32_t> parents_known,
                           std::span<const std::int32_t> fitness,
                           const GeneralStatistics& statistics, std::span<std::int32_t> children,
                           std::span<std::int32_t> children_known, Source& random) {
    known_ = children_known.data();
    select(parents, parents_known, fitness, statistics, children, random);
    for (const BreedingStep step : steps_) {
        switch (step) {
            case BreedingStep::Ris:
                transpose_root_sequences(children, random);
                break;
            case BreedingStep::Is:
                transpose_insertion_sequences(children, random);
                break;
            case BreedingStep::Mutation:
                mutate(children, random);
                break;
            case BreedingStep::Inversion:
                invert(children, random);
                break;
            case BreedingStep::GeneTransposition:
                transpose_genes(children, random);
                break;
            case BreedingStep::OnePoint:
                recombine_at_one_point(children, random);
                break;
            case BreedingStep::TwoPoint:
                recombine_at_two_points(children, random);
                break;
            case BreedingStep::GeneRecombination:
                recombine_genes(children, random);
                break;
        }
    }
}

}  // namespace gep
