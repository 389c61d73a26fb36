// The breeder for experiments of any shape, on its own: against the classic chain where the two
// must agree, and on other shapes against what breeding may never do.
#include "breeding/breeder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "breeding/breeding.hpp"
#include "genome/creation.hpp"
#include "genome/population.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Fitness with many zeros, as unfit populations have, changing with the generation.
std::int32_t fitness_of(std::int32_t c, std::int32_t generation, std::int32_t max) {
    return (c * 37 + generation * 11) % 5 == 0 ? 0 : (c * 37 + generation) % (max + 1);
}

PopulationStatistics statistics_of(std::span<const std::int32_t> fitness) {
    PopulationStatistics statistics;
    std::int64_t sum = 0;
    for (std::size_t c = 0; c < fitness.size(); ++c) {
        if (fitness[c] >= statistics.best_fitness) {
            statistics.best_fitness = fitness[c];
            statistics.best_index = static_cast<std::int32_t>(c);
        }
        sum += fitness[c];
    }
    statistics.average_fitness =
        static_cast<double>(sum) * (1.0 / static_cast<double>(fitness.size()));
    for (const std::int32_t f : fitness)
        statistics.relative_fitness_sum += f / statistics.average_fitness;
    return statistics;
}

// The cumulative wheel of 10*N units, as selection builds it for the experiment's sizes.
void build_general_wheel(const Experiment& experiment, std::span<const std::int32_t> fitness,
                         const PopulationStatistics& statistics, std::vector<std::int32_t>& wheel) {
    const EnginePlan plan(experiment);
    const RunTimeSizes sizes(plan);
    RunTimeSizes::Scratch scratch;
    wheel.resize(fitness.size());
    build_roulette_wheel(sizes, scratch, fitness.data(), statistics.relative_fitness_sum,
                         statistics.average_fitness, wheel.data());
}

// Experiments breeding is tried on: the fixed sizes, in their symbols and in others, and shapes
// of their own.
struct Shape {
    const char* what;
    void (*change)(Experiment&);
};
const Shape SHAPES[] = {
    {"the classic experiment", [](Experiment&) {}},
    {"the fixed sizes in other symbols", [](Experiment& e) { e.functions = "+*-Q"; }},
    {"square root, a unary function",
     [](Experiment& e) {
         e.genes = 3;
         e.head = 5;
         e.functions = "+-*/Q";
     }},
    {"larger population, long chromosomes",
     [](Experiment& e) {
         e.population = 360;
         e.genes = 7;
         e.head = 6;
         e.ris_count = e.is_count = e.gene_transposition_count = 36;
         e.mutation_points = 728;
         e.one_point_pairs = 18;
         e.gene_recombination_pairs = 126;
     }},
    {"one gene, unary functions only",
     [](Experiment& e) {
         e.genes = 1;
         e.head = 5;
         e.functions = "QE";
         e.gene_recombination_pairs = 0;
         e.gene_transposition_count = 0;
     }},
    {"two variables and a constant: tails mutate too",
     [](Experiment& e) {
         e.functions = "+-*/SCNI";
         e.variables = "xy";
         e.constants = {{'1', 1.0}};
         e.cases = {{1.0, 2.0, {3.0}}};
         e.mutation_points = 400;
     }},
    {"inversion and two-point recombination in the published order",
     [](Experiment& e) {
         e.population = 50;
         e.genes = 7;
         e.head = 6;
         e.inversion_count = 5;
         e.two_point_pairs = 8;
         e.chain = {"mutation",           "inversion", "is",        "ris",
                    "gene_transposition", "one_point", "two_point", "gene_recombination"};
     }},
    {"two-point recombination of every chromosome, inversion of every one",
     [](Experiment& e) {
         e.population = 8;
         e.two_point_pairs = 4;
         e.inversion_count = 8;
         e.ris_count = e.is_count = e.gene_transposition_count = 0;
         e.one_point_pairs = e.gene_recombination_pairs = 0;
         e.mutation_points = 0;
     }},
    {"odd population, every pair taken",
     [](Experiment& e) {
         e.population = 7;
         e.one_point_pairs = 3;
         e.gene_recombination_pairs = 3;
         e.ris_count = e.is_count = e.gene_transposition_count = 7;
     }},
};

// Each form of sizes as the plan gives it.
template <class Sizes>
Sizes sizes_of(const EnginePlan& plan) {
    if constexpr (Sizes::FIXED) {
        (void)plan;
        return {};
    } else {
        return Sizes(plan);
    }
}

template <class Sizes>
class BothForms : public testing::Test {};
using SizesForms = testing::Types<FixedSizes, RunTimeSizes>;
TYPED_TEST_SUITE(BothForms, SizesForms);

// Over many seeds and generations, on every experiment the form of sizes runs (the fixed sizes
// on those that have them, the run-time sizes on all): every child gene is still a head of
// symbols and a tail of terminals, and a gene carries a known result only when it is, code for
// code, the parent gene that result was for.
TYPED_TEST(BothForms, BreedingKeepsGenesWellFormedAndKnownOnlyWhileWhole) {
    using Sizes = TypeParam;
    std::int32_t shapes_run = 0;
    for (const Shape& shape : SHAPES) {
        Experiment e;
        shape.change(e);
        ASSERT_EQ(refusal(e), std::nullopt) << shape.what;
        if (Sizes::FIXED && sizes_form(e) == SizesForm::RunTime) continue;
        ++shapes_run;
        const EnginePlan plan(e);
        const Sizes sizes = sizes_of<Sizes>(plan);
        typename Sizes::Scratch scratch{};
        const std::int32_t genes = e.population * e.genes;
        const std::int32_t length = e.gene_length();
        std::int64_t kept = 0;
        for (const std::uint32_t seed : {1u, 5u, 4000000000u}) {
            RandomSource random(seed);
            std::vector<SymbolCode> parents(image_size(plan)), children(image_size(plan));
            create_codes(sizes, random, parents.data());
            std::vector<std::int32_t> parents_known(static_cast<std::size_t>(genes));
            std::vector<std::int32_t> children_known(parents_known.size(), -1);
            std::vector<std::int32_t> fitness(static_cast<std::size_t>(e.population));
            for (int generation = 0; generation < 40; ++generation) {
                for (std::int32_t k = 0; k < genes; ++k)
                    parents_known[k] = k;  // each parent gene its own label
                for (std::int32_t c = 0; c < e.population; ++c)
                    fitness[c] = fitness_of(c, generation, e.max_fitness());
                breed_generation(sizes, scratch, plan.chain, fitness.data(), statistics_of(fitness),
                                 parents.data(), parents_known.data(), children.data(),
                                 children_known.data(), random);
                const std::string where = std::string(shape.what) + ", seed " +
                                          std::to_string(seed) + ", generation " +
                                          std::to_string(generation);
                for (std::int32_t k = 0; k < genes; ++k) {
                    const SymbolCode* gene = children.data() + std::int64_t{k} * length;
                    const std::int32_t last = e.function_count() + e.terminal_count();
                    for (std::int32_t p = 0; p < length; ++p) {
                        const std::int32_t low = p < e.head ? 1 : e.terminal_code();
                        ASSERT_TRUE(gene[p] >= low && gene[p] <= last) << where << ", gene " << k;
                    }
                    const std::int32_t label = children_known[k];
                    ASSERT_GE(label, -1) << where;
                    if (label < 0) continue;
                    ++kept;
                    const SymbolCode* parent = parents.data() + std::int64_t{label} * length;
                    ASSERT_TRUE(std::equal(gene, gene + length, parent))
                        << where << ": gene " << k << " carries the result of parent gene "
                        << label;
                }
                std::swap(parents, children);
            }
        }
        EXPECT_GT(kept, 0) << shape.what;  // the check above was not vacuous
    }
    EXPECT_GE(shapes_run, 2);
}

// On the classic experiment every build of breeding, in either form of sizes, makes the children
// the fixed sizes' chain compiled in the baseline instructions makes from the same parents:
// codes, what is known of each gene, and the generator's state, generation after generation. The
// form's operators called one by one through a stream; its breeder compiled whole in the kernels
// in use, for the classic symbols and for other symbols of the same sizes; and for the fixed
// sizes their chain compiled for AVX2. Fitness tables with many zeros, as unfit populations
// have, and known genes numbered afresh after each generation as evaluation would.
TYPED_TEST(BothForms, EveryBuildBreedsTheSameGenerations) {
    using Sizes = TypeParam;
    const EnginePlan plan(CLASSIC_EXPERIMENT);
    Experiment other_symbols;
    other_symbols.functions = "+*-Q";  // a unary function and a binary one: the same lengths
    ASSERT_EQ(sizes_form(other_symbols), SizesForm::Fixed);
    const EnginePlan other_plan(other_symbols);
    const Sizes sizes = sizes_of<Sizes>(plan);
    typename Sizes::Scratch scratch{};
    const auto form = Sizes::FIXED ? Breeder::Sizes::FixedWhenTheyAre : Breeder::Sizes::RunTime;
    Breeder breeders[] = {Breeder(plan, form), Breeder(other_plan, form)};
    const bool avx2 = Sizes::FIXED && avx2_available();
    for (const std::uint32_t seed : {1u, 7u, 1765574400u}) {
        RandomSource creation(seed);
        auto parents = std::make_unique<Population>();
        auto expected = std::make_unique<Population>();
        create_population(creation, *parents);
        RandomSource reference(seed * 3 + 1);
        const char* const whats[] = {"operators one by one", "breeder compiled whole",
                                     "breeder, other symbols", "chain compiled for AVX2"};
        std::vector<RandomSource> random(std::size(whats), RandomSource(seed * 3 + 1));
        FitnessTable fitness;
        for (int generation = 0; generation < 100; ++generation) {
            for (int k = 0; k < POPULATION_GENE_COUNT; ++k) {
                if (parents->known[k] < 0) parents->known[k] = 1000 + generation * 400 + k;
            }
            for (int c = 0; c < POPULATION_SIZE; ++c)
                fitness[c] = fitness_of(c, generation, MAX_FITNESS);
            RelativeFitnessTable relative;
            PopulationStatistics statistics;
            compute_population_statistics(fitness, relative, statistics);
            breed_codes_baseline(parents->codes, fitness, statistics, expected->codes, reference,
                                 &parents->known, &expected->known);
            for (std::size_t w = 0; w < std::size(whats); ++w) {
                if (w == 3 && !avx2) continue;
                std::vector<SymbolCode> codes(image_size(plan));
                std::vector<std::int32_t> known(POPULATION_GENE_COUNT);
                if (w == 0) {
                    StreamSource stream(random[w]);
                    breed_generation(sizes, scratch, plan.chain, fitness.data(), statistics,
                                     parents->codes.data(), parents->known.data(), codes.data(),
                                     known.data(), stream);
                } else if (w < 3) {
                    breeders[w - 1].breed(parents->codes, parents->known, fitness, statistics,
                                          codes, known, random[w]);
                } else {
                    auto children = std::make_unique<Population>();
                    breed_codes_avx2(parents->codes, fitness, statistics, children->codes,
                                     random[w], &parents->known, &children->known);
                    std::copy_n(children->codes.begin(), IMAGE_LENGTH, codes.begin());
                    std::copy(children->known.begin(), children->known.end(), known.begin());
                }
                const std::string where = std::string(whats[w]) + ", seed " + std::to_string(seed) +
                                          ", generation " + std::to_string(generation);
                ASSERT_TRUE(std::equal(codes.begin(), codes.begin() + IMAGE_LENGTH,
                                       expected->codes.begin()))
                    << where;
                ASSERT_TRUE(std::equal(known.begin(), known.end(), expected->known.begin()))
                    << where;
                ASSERT_EQ(random[w].state(), reference.state()) << where;
            }
            std::swap(parents, expected);
        }
    }
}

// With several terminals, RIS and point mutation against the rules written out literally, on the
// generator itself: the same children from the same draws, and the generator left in the same
// state, so no draw more or less. Heads full of terminals other than the first make RIS pass
// over every terminal to find its function.
TEST(Breeder, SeveralTerminalsMutateTailsAndRisStartsAtAFunction) {
    Experiment e;
    e.population = 8;
    e.genes = 2;
    e.head = 5;
    e.functions = "+*S";
    e.variables = "xy";
    e.constants = {{'k', 2.0}};
    e.cases = {{1.0, 2.0, {3.0}}};
    e.ris_count = 8;
    e.is_count = e.gene_transposition_count = 0;
    e.one_point_pairs = e.gene_recombination_pairs = 0;
    e.mutation_points = 30;
    ASSERT_EQ(refusal(e), std::nullopt);
    const std::int32_t f = e.function_count();
    const std::int32_t last = f + e.terminal_count();
    const std::int32_t n = e.population;
    const std::int32_t gl = e.gene_length();
    const std::int32_t length = e.chromosome_length();
    const EnginePlan plan(e);
    for (const std::uint32_t seed : {3u, 99u, 4000000000u}) {
        // Heads mostly of the later terminals, a function here and there; tails of all three.
        // The image's spare codes after its last gene stay 0.
        std::vector<SymbolCode> parents(image_size(plan));
        for (std::size_t p = 0; p < static_cast<std::size_t>(e.image_length()); ++p) {
            const auto offset = static_cast<std::int32_t>(p) % gl;
            parents[p] = static_cast<SymbolCode>(offset == 0 || (offset < e.head && p % 7 == 3)
                                                     ? 1 + static_cast<std::int32_t>(p % 3)
                                                     : f + 1 + static_cast<std::int32_t>(p % 3));
        }
        std::vector<std::int32_t> fitness(static_cast<std::size_t>(n));
        for (std::int32_t c = 0; c < n; ++c)
            fitness[c] = 10 + c * 3;
        const PopulationStatistics statistics = statistics_of(fitness);

        RandomSource literal(seed);
        std::vector<std::int32_t> wheel;
        build_general_wheel(e, fitness, statistics, wheel);
        std::vector<SymbolCode> expected(parents.size());
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t value = literal.random_in_range(1, wheel.back());
            std::int32_t parent = 0;
            while (wheel[parent] < value)
                ++parent;
            std::copy_n(parents.begin() + parent * length, length, expected.begin() + k * length);
        }
        std::vector<std::int32_t> picks;
        while (static_cast<std::int32_t>(picks.size()) < e.ris_count) {
            const std::int32_t r = literal.random_in_range(0, n - 1);
            if (std::find(picks.begin(), picks.end(), r) == picks.end()) picks.push_back(r);
        }
        for (const std::int32_t c : picks) {
            SymbolCode* row = expected.data() + c * length;
            const std::int32_t root = literal.random_in_range(0, e.genes - 1) * gl;
            std::int32_t s = literal.random_in_range(root + 1, root + e.head - 2);
            while (s <= root + e.head - 2 && row[s] > f)
                ++s;
            if (s > root + e.head - 2) continue;
            const std::int32_t size = e.ris_lengths[literal.random_in_range(1, 3) - 1];
            const std::vector<SymbolCode> old(row, row + length);
            for (std::int32_t p = root; p < root + e.head; ++p)
                row[p] = p - root < size ? old[s + p - root] : old[p - size];
        }
        std::vector<std::int32_t> positions;
        for (std::int32_t m = 0; m < e.mutation_points; ++m)
            positions.push_back(literal.random_in_range(1, n * length) - 1);
        for (const std::int32_t p : positions) {
            const std::int32_t low = p % length % gl < e.head ? 1 : f + 1;
            std::int32_t code = 0;
            do {
                code = literal.random_in_range(low, last);
            } while (code == expected[p]);
            expected[p] = static_cast<SymbolCode>(code);
        }

        RandomSource random(seed);
        Breeder breeder(plan);
        std::vector<SymbolCode> children(parents.size());
        std::vector<std::int32_t> known(static_cast<std::size_t>(n * e.genes), -1);
        std::vector<std::int32_t> children_known(known.size());
        breeder.breed(parents, known, fitness, statistics, children, children_known, random);
        EXPECT_EQ(children, expected) << "seed " << seed;
        EXPECT_EQ(random.state(), literal.state()) << "seed " << seed;
        EXPECT_NE(children, parents) << "seed " << seed;
    }
}

// Two chromosomes of three genes of head 3 (seven positions a gene), only the chain's `steps`
// running, bred with scripted draws. Selection is scripted to keep every chromosome in its place:
// equal fitness gives each ten values of the wheel.
struct HandBred {
    Experiment experiment;
    std::vector<SymbolCode> parents, children;
    std::vector<std::int32_t> parents_known, children_known;

    explicit HandBred(std::vector<std::string> steps) {
        experiment.population = 2;
        experiment.genes = 3;
        experiment.head = 3;
        experiment.ris_count = experiment.is_count = experiment.gene_transposition_count = 0;
        experiment.mutation_points = experiment.one_point_pairs = 0;
        experiment.gene_recombination_pairs = 0;
        experiment.chain = std::move(steps);
        for (std::int32_t p = 0; p < 21; ++p)
            parents.push_back(static_cast<SymbolCode>(p + 1));
        for (std::int32_t p = 0; p < 21; ++p)
            parents.push_back(static_cast<SymbolCode>(p + 101));
        parents.resize(parents.size() + IMAGE_SPARE, 0);
        parents_known = {10, 11, 12, 20, 21, 22};
        children.assign(parents.size(), 0);
        children_known.assign(parents_known.size(), 0);
    }

    void breed(ScriptedSource& draws) {
        ASSERT_EQ(refusal(experiment), std::nullopt);
        const std::vector<std::int32_t> fitness{5, 5};
        const EnginePlan plan(experiment);
        Breeder(plan).breed(parents, parents_known, fitness, statistics_of(fitness), children,
                            children_known, draws);
        EXPECT_TRUE(draws.exhausted());
    }
};

using Bounds = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(Breeder, TwoPointRecombinationExchangesTheStretchBetweenItsPoints) {
    const struct {
        const char* what;
        std::vector<std::int32_t> script;  // after selection's two draws
        std::int32_t lo, hi;
        std::vector<std::int32_t> known_after;
    } rows[] = {
        // A repeat of the first point is drawn again; the points come in either order.
        {"inside gene 0, a repeated point", {1, 0, 5, 5, 2}, 2, 5, {-1, 11, 12, -1, 21, 22}},
        {"gene 1 whole", {1, 0, 14, 7}, 7, 14, {10, 21, 12, 20, 11, 22}},
        {"across genes 1 and 2", {0, 1, 8, 20}, 8, 20, {10, -1, -1, 20, -1, -1}},
    };
    for (const auto& row : rows) {
        HandBred bred({"two_point"});
        bred.experiment.two_point_pairs = 1;
        std::vector<std::int32_t> script{10, 20};
        script.insert(script.end(), row.script.begin(), row.script.end());
        ScriptedSource draws(script);
        bred.breed(draws);
        std::vector<SymbolCode> expected = bred.parents;
        std::swap_ranges(expected.begin() + row.lo, expected.begin() + row.hi,
                         expected.begin() + 21 + row.lo);
        EXPECT_EQ(bred.children, expected) << row.what;
        EXPECT_EQ(bred.children_known, row.known_after) << row.what;
        Bounds bounds{{1, 20}, {1, 20}, {0, 1}, {0, 1}, {1, 20}, {1, 20}};
        if (row.script[2] == row.script[3]) bounds.emplace_back(1, 20);
        EXPECT_EQ(draws.bounds, bounds) << row.what;
    }
}

TEST(Breeder, InversionReversesAStretchOfOneHead) {
    HandBred bred({"inversion"});
    bred.experiment.inversion_count = 2;
    // Picks 1 then 0 (a repeat of 1 uses up its draw); chromosome 1: gene 2 (root 14), 14..16,
    // the whole head; chromosome 0: gene 0, 1..2.
    ScriptedSource draws({10, 20, 1, 1, 0, 2, 14, 16, 0, 1, 2});
    bred.breed(draws);
    std::vector<SymbolCode> expected = bred.parents;
    std::reverse(expected.begin() + 21 + 14, expected.begin() + 21 + 17);
    std::reverse(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(bred.children, expected);
    EXPECT_EQ(bred.children_known, (std::vector<std::int32_t>{-1, 11, 12, 20, 21, -1}));
    const Bounds bounds{{1, 20},  {1, 20},  {0, 1}, {0, 1}, {0, 1}, {0, 2},
                        {14, 15}, {15, 16}, {0, 2}, {0, 1}, {2, 2}};
    EXPECT_EQ(draws.bounds, bounds);
}

// The chain is data: the same steps in the other order draw in the other order.
TEST(Breeder, RunsTheChainsStepsInItsOrder) {
    const struct {
        const char* what;
        std::vector<std::string> chain;
        std::vector<std::int32_t> script;
        Bounds bounds;
    } rows[] = {
        {"inversion first",
         {"inversion", "two_point"},
         {10, 20, 0, 0, 0, 1, 0, 1, 3, 9},
         {{1, 20}, {1, 20}, {0, 1}, {0, 2}, {0, 1}, {1, 2}, {0, 1}, {0, 1}, {1, 20}, {1, 20}}},
        {"two-point first",
         {"two_point", "inversion"},
         {10, 20, 0, 1, 3, 9, 0, 0, 0, 1},
         {{1, 20}, {1, 20}, {0, 1}, {0, 1}, {1, 20}, {1, 20}, {0, 1}, {0, 2}, {0, 1}, {1, 2}}},
    };
    for (const auto& row : rows) {
        HandBred bred(row.chain);
        bred.experiment.inversion_count = 1;
        bred.experiment.two_point_pairs = 1;
        ScriptedSource draws(row.script);
        bred.breed(draws);
        EXPECT_EQ(draws.bounds, row.bounds) << row.what;
    }
}

// Tournaments: for each child in turn, its members drawn in 0..N-1; the first drawn of the
// highest fitness is copied, with what is known of its genes. No other draw comes before the
// chain's steps.
TEST(Breeder, TournamentCopiesTheFirstDrawnOfTheHighestFitness) {
    Experiment e;
    e.population = 4, e.genes = 2, e.head = 3, e.tournament_size = 3;
    e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
    e.one_point_pairs = e.gene_recombination_pairs = 0;
    ASSERT_EQ(refusal(e), std::nullopt);
    const std::int32_t length = e.chromosome_length();
    std::vector<SymbolCode> parents;
    for (std::int32_t c = 0; c < 4; ++c) {
        for (std::int32_t p = 0; p < length; ++p)
            parents.push_back(static_cast<SymbolCode>(10 * c + p % 7 + 1));
    }
    parents.resize(parents.size() + IMAGE_SPARE, 0);
    const std::vector<std::int32_t> known{0, 1, 10, 11, 20, 21, 30, 31};
    const std::vector<std::int32_t> fitness{3, 9, 9, 1};
    // Child 0: 0, 3, 0; child 1: 3, 2, 1 (2 and 1 tie, 2 came first); child 2: 1, 2, 2; child 3:
    // 3 alone, three times.
    ScriptedSource draws({0, 3, 0, 3, 2, 1, 1, 2, 2, 3, 3, 3});
    const EnginePlan plan(e);
    std::vector<SymbolCode> children(parents.size(), 0);
    std::vector<std::int32_t> children_known(known.size(), 0);
    Breeder(plan).breed(parents, known, fitness, statistics_of(fitness), children, children_known,
                        draws);
    EXPECT_TRUE(draws.exhausted());
    EXPECT_EQ(draws.bounds, Bounds(12, {0, 3}));
    const std::int32_t winners[] = {0, 2, 1, 3};
    for (std::int32_t k = 0; k < 4; ++k) {
        const auto from = parents.begin() + winners[k] * length;
        EXPECT_TRUE(std::equal(from, from + length, children.begin() + k * length)) << k;
        EXPECT_EQ(children_known[2 * k], known[2 * winners[k]]) << k;
        EXPECT_EQ(children_known[2 * k + 1], known[2 * winners[k] + 1]) << k;
    }
}

// The same rule read literally, one draw of the generator at a time, on a population above the
// classic wheel's table: the children and the generator's state after breeding are the literal
// ones.
TEST(Breeder, TournamentsDrawAsTheirRuleReadsLiterally) {
    for (const std::int32_t size : {1, 2, 7}) {
        Experiment e;
        e.population = 300, e.genes = 3, e.head = 5, e.functions = "+-*/Q";
        e.tournament_size = size;
        e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
        e.one_point_pairs = e.gene_recombination_pairs = 0;
        ASSERT_EQ(refusal(e), std::nullopt);
        const EnginePlan plan(e);
        const std::int32_t n = e.population, length = e.chromosome_length();
        RandomSource creation(size);
        std::vector<SymbolCode> parents(image_size(plan));
        create_codes(RunTimeSizes(plan), creation, parents.data());
        std::vector<std::int32_t> fitness(static_cast<std::size_t>(n));
        for (std::int32_t c = 0; c < n; ++c)
            fitness[static_cast<std::size_t>(c)] = (c * 7919) % 101;

        RandomSource literal(99);
        std::vector<SymbolCode> expected(parents.size(), 0);
        for (std::int32_t k = 0; k < n; ++k) {
            std::int32_t winner = literal.random_in_range(0, n - 1);
            for (std::int32_t m = 1; m < size; ++m) {
                const std::int32_t member = literal.random_in_range(0, n - 1);
                if (fitness[static_cast<std::size_t>(member)] >
                    fitness[static_cast<std::size_t>(winner)])
                    winner = member;
            }
            std::copy_n(parents.begin() + std::int64_t{winner} * length, length,
                        expected.begin() + std::int64_t{k} * length);
        }
        RandomSource random(99);
        std::vector<SymbolCode> children(parents.size(), 0);
        std::vector<std::int32_t> known(static_cast<std::size_t>(n * e.genes), -1);
        std::vector<std::int32_t> children_known(known.size());
        Breeder(plan).breed(parents, known, fitness, statistics_of(fitness), children,
                            children_known, random);
        expected.resize(static_cast<std::size_t>(n * length));
        children.resize(expected.size());
        EXPECT_EQ(children, expected) << "size " << size;
        EXPECT_EQ(random.state(), literal.state()) << "size " << size;
    }
}

// Ten times the population times a fitness passes 2^31 long before the limits do: the shares
// must come from the exact product.
TEST(RunTimeWheel, SharesOfLargePopulationsUseTheExactProduct) {
    Experiment e;
    e.population = 200'000;
    std::vector<std::int32_t> fitness(static_cast<std::size_t>(e.population), 1);
    fitness[0] = 30'000;
    fitness[1] = 2'000'000'000;
    const PopulationStatistics statistics = statistics_of(fitness);
    std::vector<std::int32_t> wheel;
    build_general_wheel(e, fitness, statistics, wheel);
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    const double first = static_cast<double>(std::int64_t{2'000'000} * 30'000) / divisor;
    EXPECT_EQ(wheel[0], static_cast<std::int32_t>(first));
    const double second = static_cast<double>(std::int64_t{2'000'000} * 2'000'000'000) / divisor;
    EXPECT_EQ(wheel[1], static_cast<std::int32_t>(second + wheel[0]));
    EXPECT_GT(wheel[1], wheel[0]);
}

}  // namespace
}  // namespace gep
