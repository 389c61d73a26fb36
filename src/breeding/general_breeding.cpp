#include "breeding/general_breeding.hpp"

#include <algorithm>

namespace gep {

std::vector<std::int32_t> build_general_wheel(const Experiment& experiment,
                                              std::span<const std::int32_t> fitness,
                                              const GeneralStatistics& statistics) {
    const std::int32_t scale = 10 * experiment.population;
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    std::vector<std::int32_t> wheel(fitness.size());
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        const double share = static_cast<double>(scale * fitness[i]) / divisor;
        wheel[i] = static_cast<std::int32_t>(i == 0 ? share : share + wheel[i - 1]);
    }
    return wheel;
}

namespace {

// A run of draws with equal bounds, one draw at a time: the reference for any source.
template <DrawSource Source>
class SingleDraws {
  public:
    SingleDraws(Source& source, std::int32_t low, std::int32_t high)
        : source_(source), low_(low), high_(high) {}
    std::int32_t next() { return source_.random_in_range(low_, high_); }
    std::int32_t next_other_than(std::int32_t value) { return draw_other_than(*this, value); }

  private:
    Source& source_;
    std::int32_t low_, high_;
};

// From a stream, a run of equal bounds below 32768 takes its values from the blocks at once; the
// values are the same.
template <DrawSource Source>
struct RunOf {
    using Type = SingleDraws<Source>;
};
template <>
struct RunOf<StreamSource> {
    using Type = DrawsInRange<StreamSource>;
};
template <DrawSource Source>
using EqualDraws = typename RunOf<Source>::Type;

}  // namespace

template <DrawSource Source>
std::vector<std::int32_t> pick_general_members(std::int32_t population, std::int32_t count,
                                               Source& random) {
    std::vector<std::int32_t> picks;
    picks.reserve(static_cast<std::size_t>(count));
    if (count == 0) return picks;
    std::vector<char> taken(static_cast<std::size_t>(population), 0);
    EqualDraws<Source> draws(random, 0, population - 1);
    while (static_cast<std::int32_t>(picks.size()) < count) {
        const std::int32_t r = draws.next();
        if (taken[r] != 0) continue;
        taken[r] = 1;
        picks.push_back(r);
    }
    return picks;
}

namespace {

// Shapes and counts read once per generation.
struct Frame {
    std::int32_t n, genes, head, gene_length, length, terminal;
    std::int32_t* row(std::span<std::int32_t> codes, std::int32_t c) const {
        return codes.data() + std::int64_t{c} * length;
    }
};

template <DrawSource Source>
void select(const Experiment& e, const Frame& f, std::span<const std::int32_t> parents,
            std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
            std::span<std::int32_t> children, Source& random) {
    const std::vector<std::int32_t> wheel = build_general_wheel(e, fitness, statistics);
    const std::int32_t total = wheel.back();
    std::vector<std::int32_t> draws(static_cast<std::size_t>(f.n));
    {
        EqualDraws<Source> wheel_values(random, 1, total);
        for (auto& d : draws)
            d = wheel_values.next();
    }
    // The owner of every wheel value: the lowest entry at least that value.
    std::vector<std::int32_t> owner(static_cast<std::size_t>(total) + 1);
    for (std::int32_t i = 0, value = 1; i < f.n; ++i) {
        for (; value <= wheel[i]; ++value)
            owner[value] = i;
    }
    for (std::int32_t k = 0; k < f.n; ++k) {
        std::copy_n(parents.data() + std::int64_t{owner[draws[k]]} * f.length, f.length,
                    f.row(children, k));
    }
}

// The transposon old[from .. from+count-1] into the head at `at`, the head from `at` on moved
// behind it and cut at the head's end: old is the row as the operator found it.
void insert_into_head(std::int32_t* row, const std::vector<std::int32_t>& old, std::int32_t root,
                      std::int32_t head, std::int32_t at, std::int32_t from, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k)
        row[at + k] = old[from + k];
    for (std::int32_t p = at + count; p < root + head; ++p)
        row[p] = old[p - count];
}

template <DrawSource Source>
void ris_transposition(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                       Source& random) {
    const auto picks = pick_general_members(f.n, e.ris_count, random);
    const auto lengths = static_cast<std::int32_t>(e.ris_lengths.size());
    std::vector<std::int32_t> old;
    for (const std::int32_t c : picks) {
        const std::int32_t g = random.random_in_range(0, f.genes - 1);
        const std::int32_t root = g * f.gene_length;
        const std::int32_t last = root + f.head - 2;  // the head's last position is never a start
        std::int32_t s = random.random_in_range(root + 1, last);
        std::int32_t* row = f.row(codes, c);
        while (s <= last && row[s] == f.terminal)
            ++s;
        if (s > last) continue;
        const std::int32_t length = e.ris_lengths[random.random_in_range(1, lengths) - 1];
        old.assign(row, row + f.length);
        insert_into_head(row, old, root, f.head, root, s, length);
    }
}

template <DrawSource Source>
void is_transposition(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                      Source& random) {
    const auto picks = pick_general_members(f.n, e.is_count, random);
    const std::int32_t longest = e.largest_is_length();
    const auto lengths = static_cast<std::int32_t>(e.is_lengths.size());
    std::vector<std::int32_t> old;
    for (const std::int32_t c : picks) {
        const std::int32_t g = random.random_in_range(0, f.genes - 1);
        const std::int32_t root = g * f.gene_length;
        const std::int32_t source = random.random_in_range(0, f.length - 1 - longest);
        const std::int32_t at = random.random_in_range(root + 1, root + f.head - 1 - longest);
        const std::int32_t length = e.is_lengths[random.random_in_range(1, lengths) - 1];
        std::int32_t* row = f.row(codes, c);
        old.assign(row, row + f.length);
        insert_into_head(row, old, root, f.head, at, source, length);
    }
}

template <DrawSource Source>
void point_mutation(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                    Source& random) {
    const std::int32_t positions = f.n * f.length;
    std::vector<std::int32_t> drawn(static_cast<std::size_t>(e.mutation_points));
    // A run reads blocks only below 32768; the largest image has exactly 32768 positions.
    if (positions <= 32767) {
        EqualDraws<Source> position_draws(random, 1, positions);
        for (auto& n : drawn)
            n = position_draws.next();
    } else {
        SingleDraws<Source> position_draws(random, 1, positions);
        for (auto& n : drawn)
            n = position_draws.next();
    }
    EqualDraws<Source> codes_drawn(random, 1, f.terminal);
    for (const std::int32_t n : drawn) {
        const std::int32_t offset = (n - 1) % f.length;
        if (offset % f.gene_length >= f.head) continue;
        std::int32_t& code = codes[static_cast<std::size_t>(n - 1)];
        code = codes_drawn.next_other_than(code);
    }
}

template <DrawSource Source>
void gene_transposition(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                        Source& random) {
    const auto picks = pick_general_members(f.n, e.gene_transposition_count, random);
    for (const std::int32_t c : picks) {
        const std::int32_t t = random.random_in_range(1, f.genes - 1);
        std::int32_t* row = f.row(codes, c);
        // Gene t to the front, genes 0..t-1 one place on.
        std::rotate(row, row + t * f.gene_length, row + (t + 1) * f.gene_length);
    }
}

template <DrawSource Source>
void one_point_recombination(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                             Source& random) {
    const auto picks = pick_general_members(f.n, 2 * e.one_point_pairs, random);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t point = random.random_in_range(1, f.length - 1);
        std::swap_ranges(f.row(codes, picks[k]) + point, f.row(codes, picks[k]) + f.length,
                         f.row(codes, picks[k + 1]) + point);
    }
}

template <DrawSource Source>
void gene_recombination(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                        Source& random) {
    const auto picks = pick_general_members(f.n, 2 * e.gene_recombination_pairs, random);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t g = random.random_in_range(0, f.genes - 1);
        std::int32_t* a = f.row(codes, picks[k]) + g * f.gene_length;
        std::swap_ranges(a, a + f.gene_length, f.row(codes, picks[k + 1]) + g * f.gene_length);
    }
}

}  // namespace

template <DrawSource Source>
void breed_general(const Experiment& e, std::span<const std::int32_t> parents,
                   std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
                   std::span<std::int32_t> children, Source& random) {
    const Frame f{e.population,          e.genes,          e.head, e.gene_length(),
                  e.chromosome_length(), e.terminal_code()};
    select(e, f, parents, fitness, statistics, children, random);
    ris_transposition(e, f, children, random);
    is_transposition(e, f, children, random);
    point_mutation(e, f, children, random);
    gene_transposition(e, f, children, random);
    one_point_recombination(e, f, children, random);
    gene_recombination(e, f, children, random);
}

template std::vector<std::int32_t> pick_general_members(std::int32_t, std::int32_t, RandomSource&);
template std::vector<std::int32_t> pick_general_members(std::int32_t, std::int32_t, StreamSource&);
template void breed_general(const Experiment&, std::span<const std::int32_t>,
                            std::span<const std::int32_t>, const GeneralStatistics&,
                            std::span<std::int32_t>, RandomSource&);
template void breed_general(const Experiment&, std::span<const std::int32_t>,
                            std::span<const std::int32_t>, const GeneralStatistics&,
                            std::span<std::int32_t>, StreamSource&);

}  // namespace gep
