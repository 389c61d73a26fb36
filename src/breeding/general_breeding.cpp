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

std::vector<std::int32_t> pick_general_members(std::int32_t population, std::int32_t count,
                                               RandomSource& random) {
    std::vector<std::int32_t> picks;
    picks.reserve(static_cast<std::size_t>(count));
    std::vector<char> taken(static_cast<std::size_t>(population), 0);
    while (static_cast<std::int32_t>(picks.size()) < count) {
        const std::int32_t r = random.random_in_range(0, population - 1);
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

void select(const Experiment& e, const Frame& f, std::span<const std::int32_t> parents,
            std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
            std::span<std::int32_t> children, RandomSource& random) {
    const std::vector<std::int32_t> wheel = build_general_wheel(e, fitness, statistics);
    const std::int32_t total = wheel.back();
    std::vector<std::int32_t> draws(static_cast<std::size_t>(f.n));
    for (auto& d : draws)
        d = random.random_in_range(1, total);
    for (std::int32_t k = 0; k < f.n; ++k) {
        // The lowest entry at least d owns it.
        const auto owner = static_cast<std::int32_t>(
            std::lower_bound(wheel.begin(), wheel.end(), draws[k]) - wheel.begin());
        std::copy_n(parents.data() + std::int64_t{owner} * f.length, f.length, f.row(children, k));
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

void ris_transposition(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                       RandomSource& random) {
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

void is_transposition(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                      RandomSource& random) {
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

void point_mutation(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                    RandomSource& random) {
    const std::int32_t positions = f.n * f.length;
    std::vector<std::int32_t> drawn(static_cast<std::size_t>(e.mutation_points));
    for (auto& n : drawn)
        n = random.random_in_range(1, positions);
    for (const std::int32_t n : drawn) {
        const std::int32_t offset = (n - 1) % f.length;
        if (offset % f.gene_length >= f.head) continue;
        std::int32_t& code = codes[static_cast<std::size_t>(n - 1)];
        std::int32_t fresh = 0;
        do {
            fresh = random.random_in_range(1, f.terminal);
        } while (fresh == code);
        code = fresh;
    }
}

void gene_transposition(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                        RandomSource& random) {
    const auto picks = pick_general_members(f.n, e.gene_transposition_count, random);
    for (const std::int32_t c : picks) {
        const std::int32_t t = random.random_in_range(1, f.genes - 1);
        std::int32_t* row = f.row(codes, c);
        // Gene t to the front, genes 0..t-1 one place on.
        std::rotate(row, row + t * f.gene_length, row + (t + 1) * f.gene_length);
    }
}

void one_point_recombination(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                             RandomSource& random) {
    const auto picks = pick_general_members(f.n, 2 * e.one_point_pairs, random);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t point = random.random_in_range(1, f.length - 1);
        std::swap_ranges(f.row(codes, picks[k]) + point, f.row(codes, picks[k]) + f.length,
                         f.row(codes, picks[k + 1]) + point);
    }
}

void gene_recombination(const Experiment& e, const Frame& f, std::span<std::int32_t> codes,
                        RandomSource& random) {
    const auto picks = pick_general_members(f.n, 2 * e.gene_recombination_pairs, random);
    for (std::size_t k = 0; k + 1 < picks.size(); k += 2) {
        const std::int32_t g = random.random_in_range(0, f.genes - 1);
        std::int32_t* a = f.row(codes, picks[k]) + g * f.gene_length;
        std::swap_ranges(a, a + f.gene_length, f.row(codes, picks[k + 1]) + g * f.gene_length);
    }
}

}  // namespace

void breed_general(const Experiment& e, std::span<const std::int32_t> parents,
                   std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
                   std::span<std::int32_t> children, RandomSource& random) {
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

}  // namespace gep
