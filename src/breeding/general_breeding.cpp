#include "breeding/general_breeding.hpp"

#include <algorithm>

namespace gep {

void build_general_wheel(const Experiment& experiment, std::span<const std::int32_t> fitness,
                         const GeneralStatistics& statistics, std::vector<std::int32_t>& wheel) {
    const std::int32_t scale = 10 * experiment.population;
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    wheel.resize(fitness.size());
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        const double share = static_cast<double>(scale * fitness[i]) / divisor;
        wheel[i] = static_cast<std::int32_t>(i == 0 ? share : share + wheel[i - 1]);
    }
}

GeneralBreeder::GeneralBreeder(const Experiment& experiment)
    : experiment_(experiment),
      n_(experiment.population),
      genes_(experiment.genes),
      head_(experiment.head),
      gene_length_(experiment.gene_length()),
      length_(experiment.chromosome_length()),
      terminal_(experiment.terminal_code()),
      terminal_count_(experiment.terminal_count()),
      in_head_(static_cast<std::size_t>(experiment.image_length())),
      taken_(static_cast<std::size_t>(experiment.population)) {
    // Mutation asks this of every drawn position; a table spares it two divisions.
    for (std::size_t p = 0; p < in_head_.size(); ++p)
        in_head_[p] =
            static_cast<std::int32_t>(p % static_cast<std::size_t>(length_)) % gene_length_ < head_;
}

template <DrawSource Source>
const std::vector<std::int32_t>& GeneralBreeder::pick(std::int32_t count, Source& random) {
    picks_.clear();
    if (count == 0) return picks_;
    std::fill(taken_.begin(), taken_.end(), 0);
    DrawsInRange<Source> draws(random, 0, n_ - 1);
    while (static_cast<std::int32_t>(picks_.size()) < count) {
        const std::int32_t r = draws.next();
        if (taken_[r] != 0) continue;
        taken_[r] = 1;
        picks_.push_back(r);
    }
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
    {
        DrawsInRange<Source> wheel_values(random, 1, total);
        for (auto& d : draws_)
            d = wheel_values.next();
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
    for (std::int32_t k = 0; k < n_; ++k) {
        const std::int32_t parent = owner_[draws_[k]];
        std::copy_n(parents.data() + std::int64_t{parent} * length_, length_, row(children, k));
        std::copy_n(parents_known.data() + std::int64_t{parent} * genes_, genes_, known(k));
    }
}

void GeneralBreeder::insert_into_head(std::int32_t* row, std::int32_t root, std::int32_t at,
                                      std::int32_t from, std::int32_t count) {
    old_.assign(row, row + length_);
    for (std::int32_t k = 0; k < count; ++k)
        row[at + k] = old_[from + k];
    for (std::int32_t p = at + count; p < root + head_; ++p)
        row[p] = old_[p - count];
}

template <DrawSource Source>
void GeneralBreeder::transpose_sequences(std::span<std::int32_t> codes, Source& random) {
    // RIS: a sequence that starts with a function, copied to the root.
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
    // IS: a sequence from anywhere, inserted after the root.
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
    // A run of equal bounds reads whole blocks only below 32768; the largest image has exactly
    // 32768 positions, which are drawn one at a time.
    if (positions <= 32767) {
        DrawsInRange<Source> position_draws(random, 1, positions);
        for (auto& n : positions_)
            n = position_draws.next();
    } else {
        for (auto& n : positions_)
            n = random.random_in_range(1, positions);
    }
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
void GeneralBreeder::transpose_genes_and_recombine(std::span<std::int32_t> codes, Source& random) {
    for (const std::int32_t c : pick(experiment_.gene_transposition_count, random)) {
        const std::int32_t t = random.random_in_range(1, genes_ - 1);
        std::int32_t* chromosome = row(codes, c);
        // Gene t to the front, genes 0..t-1 one place on.
        std::rotate(chromosome, chromosome + t * gene_length_, chromosome + (t + 1) * gene_length_);
        std::rotate(known(c), known(c) + t, known(c) + t + 1);
    }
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
    transpose_sequences(children, random);
    mutate(children, random);
    transpose_genes_and_recombine(children, random);
}

template void GeneralBreeder::breed(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                    std::span<const std::int32_t>, const GeneralStatistics&,
                                    std::span<std::int32_t>, std::span<std::int32_t>,
                                    RandomSource&);
template void GeneralBreeder::breed(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                    std::span<const std::int32_t>, const GeneralStatistics&,
                                    std::span<std::int32_t>, std::span<std::int32_t>,
                                    StreamSource&);
template const std::vector<std::int32_t>& GeneralBreeder::pick(std::int32_t, RandomSource&);
template const std::vector<std::int32_t>& GeneralBreeder::pick(std::int32_t, StreamSource&);

}  // namespace gep
