/*
 * Tests the breeding steps on a 60-member code image: roulette-wheel selection, distinct member
 * picks, RIS, IS and gene transposition, point mutation, one-point and gene recombination, and the
 * row moves beneath them. Most tests drive a step with a ScriptedSource and then check three
 * things: that the script was used up, that the recorded draw ranges came in the expected order,
 * and that only the picked rows differ from a copy taken before the step. The helpers map symbol
 * text to and from the image through image_position, so genes can be written and compared as
 * strings. The row-move tests hold each chunked or run-time move against a literal rotate,
 * swap_ranges or element-by-element move.
 */
#include "breeding/breeding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "breeding_support.hpp"
#include "genome/population.hpp"
#include "genome/sizes.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

using Bounds = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Writes one gene from its symbol text. On a wrong-length string the ASSERT returns from this
// helper only: the test fails and the gene is left as it was.
void set_gene(CodeImage& codes, int c, int g, const std::string& symbols) {
    ASSERT_EQ(symbols.size(), static_cast<std::size_t>(GENE_LENGTH));
    for (int k = 0; k < GENE_LENGTH; ++k)
        symbol_to_code(symbols[k], codes[image_position(c, g, k)]);
}

// Reads gene g of chromosome c back as text. Any position that code_to_symbol leaves unwritten
// shows as '?'.
std::string gene_of(const CodeImage& codes, int c, int g) {
    std::string symbols(GENE_LENGTH, '?');
    for (int k = 0; k < GENE_LENGTH; ++k)
        code_to_symbol(codes[image_position(c, g, k)], symbols[k]);
    return symbols;
}

// Joins the genes in order, so an index into this string equals a chromosome position; the IS and
// one-point tests rely on this with substr.
std::string chromosome_of(const CodeImage& codes, int c) {
    std::string symbols;
    for (int g = 0; g < GENES_PER_CHROMOSOME; ++g)
        symbols += gene_of(codes, c, g);
    return symbols;
}

// A population whose every gene is distinct enough to show where it went.
CodeImage varied_population(std::uint32_t seed = 11) {
    RandomSource random(seed);
    Population population;
    create_population(random, population);
    return population.codes;
}

// Every row not listed in changed must match its earlier copy. Listed rows are left to the test's
// own checks, including picked rows that did not change.
void expect_rows_unchanged(const CodeImage& before, const CodeImage& after,
                           const std::vector<int>& changed) {
    for (int c = 0; c < POPULATION_SIZE; ++c) {
        if (std::find(changed.begin(), changed.end(), c) != changed.end()) continue;
        EXPECT_EQ(chromosome_of(after, c), chromosome_of(before, c)) << "chromosome " << c;
    }
}

// The relative fitness table is filled as a by-product and dropped; only the statistics are kept.
PopulationStatistics statistics_of(const FitnessTable& fitness) {
    RelativeFitnessTable relative;
    PopulationStatistics statistics;
    compute_population_statistics(fitness, relative, statistics);
    return statistics;
}

RouletteWheel wheel_of(const FitnessTable& fitness) {
    return build_roulette_wheel(fitness, statistics_of(fitness));
}

// Equal fitness of any size gives each member a slot of 10, so the entries run 10, 20, ..., 600. A
// lone non-zero member takes all 600 from its own index on, and the entries before it stay 0.
TEST(RouletteWheel, WorkedExamples) {
    for (const int value : {1, 7, 1000}) {
        FitnessTable fitness;
        fitness.fill(value);
        const RouletteWheel wheel = wheel_of(fitness);
        for (int i = 0; i < POPULATION_SIZE; ++i)
            EXPECT_EQ(wheel[i], 10 * (i + 1)) << value;
    }

    FitnessTable single{};
    single[17] = 333;
    const RouletteWheel lone = wheel_of(single);
    for (int i = 0; i < POPULATION_SIZE; ++i)
        EXPECT_EQ(lone[i], i < 17 ? 0 : 600);

    // With 300 and 700 among sixty members, the average is 1000/60 and the relative sum is 60. The
    // entries are truncated, so the wheel stops at 179 and 599 rather than 180 and 600, and
    // members 1 onward all share 599.
    FitnessTable pair{};
    pair[0] = 300;
    pair[1] = 700;
    const PopulationStatistics statistics = statistics_of(pair);
    EXPECT_EQ(statistics.average_fitness, 16.666666666666668);
    EXPECT_EQ(statistics.relative_fitness_sum, 60.0);
    const RouletteWheel truncated = build_roulette_wheel(pair, statistics);
    EXPECT_EQ(truncated[0], 179);
    for (int i = 1; i < POPULATION_SIZE; ++i)
        EXPECT_EQ(truncated[i], 599);

    // Shares 95.99... and 503.99...: 95 + 503.99... rounds to 599 before it is truncated, one
    // more than the whole parts add up to.
    FitnessTable rounded_up{};
    rounded_up[0] = 20;
    rounded_up[1] = 105;
    const RouletteWheel carried = wheel_of(rounded_up);
    EXPECT_EQ(carried[0], 95);
    for (int i = 1; i < POPULATION_SIZE; ++i)
        EXPECT_EQ(carried[i], 599);

    // Against 59 members of fitness 1, member 0 already reaches 566 and no later member lifts the
    // running entry by a whole unit. Every entry, the last included, is therefore 566.
    FitnessTable dominant;
    dominant.fill(1);
    dominant[0] = 1000;
    for (const int entry : wheel_of(dominant))
        EXPECT_EQ(entry, 566);
}

// A value d belongs to the lowest index whose entry is at least d. Members whose entry equals the
// one before, here 1 and 3, own no value. Values 31 to 600 all go to member 5, the first entry at
// 600.
TEST(RouletteWheel, EachValueBelongsToTheLowestEntryReachingIt) {
    RouletteWheel wheel{};
    wheel.fill(600);
    wheel[0] = 10;
    wheel[1] = 10;
    wheel[2] = 25;
    wheel[3] = 25;
    wheel[4] = 30;
    EXPECT_EQ(wheel_owner(wheel, 1), 0);
    EXPECT_EQ(wheel_owner(wheel, 10), 0);
    EXPECT_EQ(wheel_owner(wheel, 11), 2);
    EXPECT_EQ(wheel_owner(wheel, 25), 2);
    EXPECT_EQ(wheel_owner(wheel, 26), 4);
    EXPECT_EQ(wheel_owner(wheel, 31), 5);
    EXPECT_EQ(wheel_owner(wheel, 600), 5);

    // Random wheels with runs of equal entries and empty slots at either end: every value, by
    // counting and by the owner table. The widest slots take totals across the table's end
    // (1022), where the table gives way to counting.
    RandomSource random(99);
    // Step sizes reach 20 in the first 200 rounds and 36 after, which makes totals past 1022
    // likelier. One draw in four forces a zero step, making runs of equal entries.
    for (int round = 0; round < 400; ++round) {
        const std::int32_t widest = round < 200 ? 20 : 36;
        std::int32_t entry = 0;
        for (auto& w : wheel) {
            entry += random.random_in_range(0, 3) == 0 ? 0 : random.random_in_range(0, widest);
            w = entry;
        }
        const WheelOwners owners(wheel);
        // The reference owner is found by walking up from index 0, and both wheel_owner and the
        // WheelOwners table must agree with it for every value from 1 to the last entry. A wheel
        // whose last entry is 0 tries no values.
        for (std::int32_t d = 1; d <= wheel[POPULATION_SIZE - 1]; ++d) {
            std::int32_t lowest = 0;
            while (wheel[lowest] < d)
                ++lowest;
            ASSERT_EQ(wheel_owner(wheel, d), lowest) << "round " << round << ", value " << d;
            ASSERT_EQ(owners.owner(d), lowest) << "round " << round << ", value " << d;
        }
    }
    // Both ends of the table: a last entry at its edge, one just past it, and one far outside.
    for (const std::int32_t last : {1022, 1023, 100000}) {
        wheel.fill(last);
        wheel[0] = 0;
        wheel[1] = 1;
        const WheelOwners owners(wheel);
        for (const std::int32_t d : {1, 2, 1021, 1022, last})
            EXPECT_EQ(owners.owner(d), d == 1 ? 1 : 2) << last << " " << d;
    }
    // A wheel out of order is still answered by counting.
    wheel.fill(40);
    wheel[0] = 30;
    wheel[1] = 10;
    const WheelOwners owners(wheel);
    for (const std::int32_t d : {1, 10, 11, 30, 31, 40})
        EXPECT_EQ(owners.owner(d), wheel_owner(wheel, d)) << d;
}

// Fitness at members 3 and 9 gives entries of 0 for members 0-2, 179 for 3-8 and 599 from 9 on.
// Draws 1 and 179 therefore pick member 3, and 180 and 599 pick member 9.
TEST(SelectByRoulette, DrawsAllPlacesFirstThenCopiesTheOwners) {
    CodeImage codes = varied_population();
    const CodeImage before = codes;
    FitnessTable fitness{};
    fitness[3] = 300;
    fitness[9] = 700;  // wheel: 0, 0, 0, 179, ..., 179, 599, ...
    // Every draw's range ends at the wheel's last entry, 599. Place k of codes receives the row,
    // read from before, of the owner of draw k, so place 59 with the top value also gets member 9.
    std::vector<std::int32_t> draws(SELECTION_DRAW_COUNT, 180);
    draws[0] = 1;
    draws[1] = 179;
    draws[59] = 599;
    ScriptedSource random(draws);
    select_by_roulette(fitness, statistics_of(fitness), before, codes, random);
    EXPECT_EQ(random.bounds, Bounds(SELECTION_DRAW_COUNT, {1, 599}));
    EXPECT_EQ(chromosome_of(codes, 0), chromosome_of(before, 3));
    EXPECT_EQ(chromosome_of(codes, 1), chromosome_of(before, 3));
    for (int k = 2; k < POPULATION_SIZE; ++k)
        EXPECT_EQ(chromosome_of(codes, k), chromosome_of(before, 9));
}

// A drawn index already picked is thrown away and the next draw is taken. The ten draws give six
// picks in first-seen order, and every draw, repeats included, is bounded {0, 59}.
TEST(PickDistinctMembers, RepeatsUseUpTheirDraw) {
    ScriptedSource random({3, 3, 5, 3, 59, 0, 5, 0, 7, 8});
    const auto picks = pick_distinct_members<6>(random);
    EXPECT_EQ(picks, (std::array<std::int32_t, 6>{3, 5, 59, 0, 7, 8}));
    EXPECT_TRUE(random.exhausted());
    EXPECT_EQ(random.bounds, Bounds(10, {0, 59}));

    // The 42 picks from a seeded source are sorted so that any duplicate would sit next to its
    // twin.
    RandomSource source(8);
    const auto many = pick_distinct_members<42>(source);
    std::vector<int> sorted(many.begin(), many.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// Each picked member draws a gene {0,5} and a start {root+1, root+5}, then scans forward for a
// function. Only when one is found is a length {1,3} drawn; that many codes are copied to the
// root, pushing the head right and dropping what passes its end.
TEST(RisTransposition, CopiesAFunctionStartedSequenceToTheRoot) {
    CodeImage codes = varied_population();
    set_gene(codes, 10, 2, "+a*-aa/aaaaaaaa");
    set_gene(codes, 11, 0, "+aaaaa*aaaaaaaa");
    set_gene(codes, 12, 3, "+-*/a*/aaaaaaaa");
    set_gene(codes, 13, 5, "a+aaaaaaaaaaaaa");
    set_gene(codes, 14, 1, "*aaaa+aaaaaaaaa");
    set_gene(codes, 15, 4, "/aaaaaaaaaaaaaa");
    const CodeImage before = codes;
    ScriptedSource random({10, 11, 12, 13, 14, 15,  // picks
                           2,  32, 2,               // example: s = 2, L = 2
                           0,  1,                   // only terminals up to offset 5: two draws
                           3,  50, 3,               // s = offset 5, L = 3
                           5,  76, 1,               // last gene, s = offset 1, L = 1
                           1,  17, 1,               // scan from offset 2 finds offset 5
                           4,  61});                // nothing after the root: two draws
    ris_transposition(codes, random);
    EXPECT_TRUE(random.exhausted());
    EXPECT_EQ(random.bounds,
              (Bounds{{0, 59}, {0, 59}, {0, 59},  {0, 59}, {0, 59},  {0, 59}, {0, 5}, {31, 35},
                      {1, 3},  {0, 5},  {1, 5},   {0, 5},  {46, 50}, {1, 3},  {0, 5}, {76, 80},
                      {1, 3},  {0, 5},  {16, 20}, {1, 3},  {0, 5},   {61, 65}}));
    EXPECT_EQ(gene_of(codes, 10, 2), "*-+a*-aaaaaaaaa");
    EXPECT_EQ(chromosome_of(codes, 11), chromosome_of(before, 11));
    EXPECT_EQ(gene_of(codes, 12, 3), "*/a+-*/aaaaaaaa");
    EXPECT_EQ(gene_of(codes, 13, 5), "+a+aaaaaaaaaaaa");
    EXPECT_EQ(gene_of(codes, 14, 1), "+*aaaa+aaaaaaaa");
    EXPECT_EQ(chromosome_of(codes, 15), chromosome_of(before, 15));
    // Within each changed chromosome only the drawn gene may differ. Member 11 is checked with g 0
    // though its whole row is already known to be unchanged.
    for (int c = 10; c <= 14; ++c) {
        const int g = c == 10 ? 2 : c == 12 ? 3 : c == 13 ? 5 : c == 14 ? 1 : 0;
        for (int other = 0; other < GENES_PER_CHROMOSOME; ++other) {
            if (other != g) {
                EXPECT_EQ(gene_of(codes, c, other), gene_of(before, c, other));
            }
        }
    }
    expect_rows_unchanged(before, codes, {10, 11, 12, 13, 14, 15});
}

// Each member draws a gene, a source {0, 86} anywhere in the chromosome, an insertion point
// {root+1, root+3} and a length {1,3}. These four draws are taken even when the result equals the
// old gene. The transposon is read from the codes as they were: member 21 copies '-/a' from
// offsets 2-4 to offset 1, giving '*-/a+-/' even though the shift moves those same codes.
TEST(IsTransposition, InsertsOldCodesIntoTheHeadAlwaysWithFourDraws) {
    CodeImage codes = varied_population();
    set_gene(codes, 20, 1, "+a*-aa/aaaaaaaa");
    set_gene(codes, 20, 4, "a/aaaaaaaaaaaaa");
    set_gene(codes, 21, 0, "*+-/a*+aaaaaaaa");
    set_gene(codes, 22, 3, "*+-/a*+aaaaaaaa");
    set_gene(codes, 23, 2, "aaaaaaaaaaaaaaa");
    const CodeImage before = codes;
    ScriptedSource random({20, 21, 22, 23, 24, 25,  // picks
                           1,  60, 17, 3,           // example: transposon a/a from gene 4
                           0,  2,  1,  3,           // transposon overlaps the insertion point
                           3,  48, 48, 3,           // ins = offset 3, L = 3: one old symbol stays
                           2,  30, 31, 1,           // transposon equal to what it overwrites
                           5,  86, 76, 3,           // the last transposon ends at position 88
                           0,  0,  1,  1});
    is_transposition(codes, random);
    EXPECT_TRUE(random.exhausted());
    // The insertion bound depends on the drawn gene, listed here in pick order.
    Bounds expected(6, {0, 59});
    for (const int g : {1, 0, 3, 2, 5, 0}) {
        expected.insert(expected.end(), {{0, 5}, {0, 86}, {g * 15 + 1, g * 15 + 3}, {1, 3}});
    }
    EXPECT_EQ(random.bounds, expected);
    EXPECT_EQ(gene_of(codes, 20, 1), "+aa/a*-aaaaaaaa");
    EXPECT_EQ(gene_of(codes, 21, 0), "*-/a+-/aaaaaaaa");
    EXPECT_EQ(gene_of(codes, 22, 3), "*+-/a*/aaaaaaaa");
    EXPECT_EQ(chromosome_of(codes, 23), chromosome_of(before, 23));
    // Member 24's transposon is chromosome positions 86 to 88, in gene 5's tail. It goes in after
    // the root and old head offsets 1 to 3 follow it; offsets 4 to 6 fall off and the tail from
    // offset 7 stays.
    std::string last = gene_of(before, 24, 5);
    const std::string moved = chromosome_of(before, 24).substr(86, 3);
    last = last.substr(0, 1) + moved + last.substr(1, 3) + last.substr(7);
    EXPECT_EQ(gene_of(codes, 24, 5), last);
    expect_rows_unchanged(before, codes, {20, 21, 22, 24, 25});
}

// One draw {1,5} per member chooses a gene other than the first. That gene moves to position 0 and
// the genes before it shift one place right, so member 31's draw of 5 gives the order 5,0,1,2,3,4.
TEST(GeneTransposition, MovesOneGeneToTheFront) {
    CodeImage codes = varied_population();
    const CodeImage before = codes;
    ScriptedSource random({30, 31, 32, 33, 34, 35, 1, 5, 3, 2, 4, 1});
    gene_transposition(codes, random);
    EXPECT_TRUE(random.exhausted());
    Bounds expected(6, {0, 59});
    expected.insert(expected.end(), 6, {1, 5});
    EXPECT_EQ(random.bounds, expected);
    const auto order = [&](int c, std::vector<int> genes) {
        for (int g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            EXPECT_EQ(gene_of(codes, c, g), gene_of(before, c, genes[g])) << c << " " << g;
        }
    };
    order(30, {1, 0, 2, 3, 4, 5});
    order(31, {5, 0, 1, 2, 3, 4});
    order(32, {3, 0, 1, 2, 4, 5});
    expect_rows_unchanged(before, codes, {30, 31, 32, 33, 34, 35});
}

// All mutation places are drawn first as 1-based positions {1, 5400} in the whole image. Then, in
// the same order, each head place draws codes {1,5} until one differs from the code now there, and
// tail places draw nothing.
TEST(PointMutation, DrawsEveryPositionFirstAndMutatesHeadsOnly) {
    CodeImage codes = varied_population();
    codes[0] = 1;
    codes[6] = 2;
    codes[15] = 3;
    const CodeImage before = codes;
    // Position 1 (root of gene 0) twice, 7 (last head place), 8 (first tail place), 16 (root of
    // gene 1), 5400 (last tail place); the rest fill up with tail places.
    std::vector<std::int32_t> script = {1, 7, 8, 16, 5400, 1};
    // Filler 9 + 90k is offset 8 of row k, a tail place, so it takes no code draw.
    while (script.size() < MUTATION_POINT_COUNT)
        script.push_back(9 + 90 * (script.size() % 60));
    script.insert(script.end(), {1, 1, 4,  // position 1: two repeats of the old code, then 4
                                 5,        // position 7
                                 3, 5,     // position 16: a repeat, then 5
                                 4, 1});   // position 1 again starts from 4
    ScriptedSource random(script);
    point_mutation(codes, random);
    EXPECT_TRUE(random.exhausted());
    Bounds expected(MUTATION_POINT_COUNT, {1, 5400});
    expected.insert(expected.end(), 8, {1, 5});
    EXPECT_EQ(random.bounds, expected);
    // Position 1 changes to 4 and later back to 1, so codes[0] ends equal to its old value
    // although it mutated twice.
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(codes[6], 5);
    EXPECT_EQ(codes[15], 5);
    CodeImage rest = codes;
    rest[0] = before[0];
    rest[6] = before[6];
    rest[15] = before[15];
    EXPECT_EQ(rest, before);
}

// Three pair points {1,89} are drawn after the six picks. Each pair swaps every code from its
// point to the chromosome's end, so point 1 keeps only the first code and point 89 swaps only the
// last.
TEST(OnePointRecombination, SwapsEverythingFromThePoint) {
    CodeImage codes = varied_population();
    const CodeImage before = codes;
    ScriptedSource random({40, 41, 42, 43, 44, 45, 1, 89, 50});
    one_point_recombination(codes, random);
    EXPECT_TRUE(random.exhausted());
    Bounds expected(6, {0, 59});
    expected.insert(expected.end(), 3, {1, 89});
    EXPECT_EQ(random.bounds, expected);
    const auto child = [&](int keep, int take, int point) {
        return chromosome_of(before, keep).substr(0, point) +
               chromosome_of(before, take).substr(point);
    };
    EXPECT_EQ(chromosome_of(codes, 40), child(40, 41, 1));
    EXPECT_EQ(chromosome_of(codes, 41), child(41, 40, 1));
    EXPECT_EQ(chromosome_of(codes, 42), child(42, 43, 89));
    EXPECT_EQ(chromosome_of(codes, 43), child(43, 42, 89));
    EXPECT_EQ(chromosome_of(codes, 44), child(44, 45, 50));
    EXPECT_EQ(chromosome_of(codes, 45), child(45, 44, 50));
    expect_rows_unchanged(before, codes, {40, 41, 42, 43, 44, 45});
}

// The 43 pick draws include a repeated 20, which is redrawn, leaving 42 members paired as 18-19,
// 20-21 and so on. Each of the 21 pairs then draws one gene {0,5} and swaps only that gene, while
// rows 0 to 17, never picked, stay as they were.
TEST(GeneRecombination, PairsSwapOneGeneAndEighteenStayUntouched) {
    CodeImage codes = varied_population();
    const CodeImage before = codes;
    std::vector<std::int32_t> script(42);
    std::iota(script.begin(), script.end(), 18);
    script.insert(script.begin() + 5, 20);  // a repeat among the picks
    for (int k = 0; k < 21; ++k)
        script.push_back(k % 6);
    ScriptedSource random(script);
    gene_recombination(codes, random);
    EXPECT_TRUE(random.exhausted());
    Bounds expected(43, {0, 59});
    expected.insert(expected.end(), 21, {0, 5});
    EXPECT_EQ(random.bounds, expected);
    for (int k = 0; k < 21; ++k) {
        const int a = 18 + 2 * k, b = a + 1, swapped = k % 6;
        for (int g = 0; g < GENES_PER_CHROMOSOME; ++g) {
            EXPECT_EQ(gene_of(codes, a, g), gene_of(before, g == swapped ? b : a, g));
            EXPECT_EQ(gene_of(codes, b, g), gene_of(before, g == swapped ? a : b, g));
        }
    }
    std::vector<int> picked(42);
    std::iota(picked.begin(), picked.end(), 18);
    expect_rows_unchanged(before, codes, picked);
}

// The row moves work on whole words and chunks; each is held against the literal move, code by
// code, for every place it can be asked for, on rows of distinct bytes with guards around them.
struct GuardedRows {
    static constexpr int GUARD = 16;
    std::vector<SymbolCode> bytes = std::vector<SymbolCode>(2 * CHROMOSOME_LENGTH + 2 * GUARD);
    GuardedRows() { std::iota(bytes.begin(), bytes.end(), SymbolCode{1}); }
    SymbolCode* row(int k) { return bytes.data() + GUARD + k * CHROMOSOME_LENGTH; }
};

// Each row move in both forms on the classic experiment: the chunked one of the classic sizes
// and the plain one of sizes read at run time, each against the literal move.
template <typename Check>
void for_both_forms(Check&& check) {
    // The same check runs once per form, so any difference between the forms shows as a failure
    // tagged with the form's name.
    check(FixedSizes{}, "fixed sizes");
    const EnginePlan plan(CLASSIC_EXPERIMENT);
    check(RunTimeSizes(plan), "run-time sizes");
}

TEST(RowMoves, InsertIntoHeadMatchesTheLiteralMove) {
    for_both_forms([&](const auto& sizes, const char* form) {
        // Each form brings its own Scratch type, which is passed through to insert_into_head.
        typename std::decay_t<decltype(sizes)>::Scratch scratch{};
        for (int gene = 0; gene < GENES_PER_CHROMOSOME; ++gene) {
            for (int offset = 0; offset <= 3; ++offset) {
                for (int length = 1; length <= 3; ++length) {
                    // Sources run up to CHROMOSOME_LENGTH - 4, so a copy of up to 3 codes stays
                    // inside the row and may overlap the head being written.
                    for (int source = 0; source <= CHROMOSOME_LENGTH - 4; ++source) {
                        GuardedRows rows;
                        std::vector<SymbolCode> expected = rows.bytes;
                        SymbolCode* const literal = expected.data() + GuardedRows::GUARD;
                        const int root = gene * GENE_LENGTH, at = root + offset;
                        const std::vector<SymbolCode> old(literal, literal + CHROMOSOME_LENGTH);
                        for (int k = 0; k < length; ++k)
                            literal[at + k] = old[source + k];
                        // Head codes after the insert shift right by length; those pushed past the
                        // head's end are lost, and the tail is not touched.
                        for (int p = at + length; p < root + HEAD_LENGTH; ++p)
                            literal[p] = old[p - length];
                        // The whole buffer is compared, guards and row 1 included, so any write
                        // outside the gene's head fails.
                        insert_into_head(sizes, scratch, rows.row(0), root, at, source, length);
                        ASSERT_EQ(rows.bytes, expected) << form << " " << gene << " " << offset
                                                        << " " << length << " " << source;
                    }
                }
            }
        }
    });
}

TEST(RowMoves, MoveGeneToFrontMatchesTheLiteralMove) {
    for_both_forms([&](const auto& sizes, const char* form) {
        for (int t = 1; t < GENES_PER_CHROMOSOME; ++t) {
            GuardedRows rows;
            std::vector<SymbolCode> expected = rows.bytes;
            SymbolCode* const literal = expected.data() + GuardedRows::GUARD;
            // The literal move rotates genes 0 to t so that gene t comes first and the genes
            // before it shift one gene right; genes after t keep their places.
            std::rotate(literal, literal + t * GENE_LENGTH, literal + (t + 1) * GENE_LENGTH);
            move_gene_to_front(sizes, rows.row(0), t);
            EXPECT_EQ(rows.bytes, expected) << form << " " << t;

            std::array<std::int32_t, GENES_PER_CHROMOSOME> known = {10, 11, 12, 13, 14, 15};
            auto literal_known = known;
            std::rotate(literal_known.begin(), literal_known.begin() + t,
                        literal_known.begin() + t + 1);
            // The per-gene values follow the same rotation, so they stay aligned with the moved
            // genes.
            move_known_gene_to_front(sizes, known.data(), t);
            EXPECT_EQ(known, literal_known) << form << " " << t;
        }
    });
}

TEST(RowMoves, SwapRowEndsMatchesTheLiteralSwap) {
    for_both_forms([&](const auto& sizes, const char* form) {
        for (int point = 1; point < CHROMOSOME_LENGTH; ++point) {
            GuardedRows rows;
            std::vector<SymbolCode> expected = rows.bytes;
            SymbolCode* const literal = expected.data() + GuardedRows::GUARD;
            std::swap_ranges(literal + point, literal + CHROMOSOME_LENGTH,
                             literal + CHROMOSOME_LENGTH + point);
            swap_row_ends(sizes, rows.row(0), rows.row(1), point);
            EXPECT_EQ(rows.bytes, expected) << form << " " << point;

            std::array<std::int32_t, GENES_PER_CHROMOSOME> a = {0, 1, 2, 3, 4, 5};
            std::array<std::int32_t, GENES_PER_CHROMOSOME> b = {10, 11, 12, 13, 14, 15};
            swap_known_ends(sizes, a.data(), b.data(), point);
            // Per-gene values follow the genes: genes wholly before the point stay, genes starting
            // at or after it swap, and a gene the point cuts through becomes -1 in both rows. With
            // point 20, gene 0 stays, gene 1 (positions 15-29) becomes -1 and genes 2-5 swap.
            for (int g = 0; g < GENES_PER_CHROMOSOME; ++g) {
                const int start = g * GENE_LENGTH;
                const bool cut = start < point && point < start + GENE_LENGTH;
                const bool behind = start >= point;
                EXPECT_EQ(a[g], cut ? -1 : behind ? 10 + g : g) << point << " " << g;
                EXPECT_EQ(b[g], cut ? -1 : behind ? g : 10 + g) << point << " " << g;
            }
        }
    });
}

// The row moves of sizes read at run time, on shapes that take each of their forms: heads of
// up to fifteen codes moved as one word, longer ones code by code, rows shorter than a chunk,
// genes longer than one. Two rows and the image's spare codes after them; every byte is
// checked, the spare ones too.
TEST(RowMoves, RunTimeSizesMatchTheLiteralMoves) {
    // Each shape sets its own function symbols, head length and gene count; the labels record
    // which path of the run-time moves it reaches.
    const struct {
        const char* what;
        std::string functions;
        std::int32_t head, genes;
    } shapes[] = {
        {"head 15, the longest word", "+", 15, 2},
        {"head 16, code by code", "*-", 16, 2},
        {"one gene of head 3, a row shorter than a chunk", "+", 3, 1},
        {"unary, tail 1", "Q", 4, 3},
        {"head 1", "+", 1, 3},
    };
    RunTimeSizes::Scratch scratch;
    for (const auto& shape : shapes) {
        Experiment e;
        e.functions = shape.functions;
        e.head = shape.head;
        e.genes = shape.genes;
        // Two members give exactly the two rows the moves use. The buffer adds IMAGE_SPARE codes
        // after them so that any write past row 1 is caught.
        e.population = 2;
        const EnginePlan plan(e);
        const RunTimeSizes sizes(plan);
        const std::int32_t length = sizes.length(), gl = sizes.gene_length(), head = e.head;
        std::vector<SymbolCode> start(static_cast<std::size_t>(2 * length + IMAGE_SPARE));
        std::iota(start.begin(), start.end(), SymbolCode{1});
        const auto check = [&](const std::vector<SymbolCode>& got,
                               const std::vector<SymbolCode>& expected, const std::string& move) {
            ASSERT_EQ(got, expected) << shape.what << ": " << move;
        };
        for (std::int32_t g = 0; g < e.genes; ++g) {
            const std::int32_t root = g * gl;
            // Every insert point in the head is tried, with every length that fits before the
            // head's end and every source whose codes fit in the row.
            for (std::int32_t a = 0; a < head; ++a) {
                for (std::int32_t n = 1; a + n <= head; ++n) {
                    for (std::int32_t source = 0; source + n <= length; ++source) {
                        std::vector<SymbolCode> got = start, expected = start;
                        // In the literal insert, positions from the insert point take n source
                        // codes, and later head positions take the code n places back; both read
                        // from start, which is never modified.
                        for (std::int32_t p = root + a; p < root + head; ++p)
                            expected[p] =
                                p < root + a + n ? start[source + p - root - a] : start[p - n];
                        insert_into_head(sizes, scratch, got.data(), root, root + a, source, n);
                        check(got, expected,
                              "insert " + std::to_string(n) + " from " + std::to_string(source) +
                                  " at " + std::to_string(root + a));
                    }
                }
            }
            std::vector<SymbolCode> got = start, expected = start;
            std::swap_ranges(expected.begin() + root, expected.begin() + root + gl,
                             expected.begin() + length + root);
            // Gene g of row 0 trades places with gene g of row 1.
            swap_genes(sizes, got.data() + root, got.data() + length + root);
            check(got, expected, "swap gene " + std::to_string(g));
            // Gene 0 is already at the front, so moving it is not tried.
            if (g == 0) continue;
            got = expected = start;
            std::rotate(expected.begin(), expected.begin() + g * gl, expected.begin() + root + gl);
            move_gene_to_front(sizes, got.data(), g);
            check(got, expected, "gene " + std::to_string(g) + " to the front");
        }
        for (std::int32_t point = 1; point < length; ++point) {
            std::vector<SymbolCode> got = start, expected = start;
            std::swap_ranges(expected.begin() + point, expected.begin() + length,
                             expected.begin() + length + point);
            swap_row_ends(sizes, got.data(), got.data() + length, point);
            check(got, expected, "row ends from " + std::to_string(point));
        }
        std::vector<SymbolCode> got = start, expected = start;
        // copy_row copies row 1 over row 0; row 1 and the spare codes must stay as they were.
        std::copy_n(start.begin() + length, length, expected.begin());
        copy_row(sizes, got.data(), start.data() + length);
        check(got, expected, "row copied");
    }
}

}  // namespace
}  // namespace gep
