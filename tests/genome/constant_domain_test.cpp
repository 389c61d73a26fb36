/*
 * Tests the constants attached to genes. Each gene gets a domain of indexes, and each chromosome
 * has a list of constant values. The tests cover how constants are drawn, the order in which
 * creation takes its draws, how question marks in a gene take values from the domain, which
 * domains a recombination exchanges, and how gene parts are swapped, moved and copied.
 * ScriptedSource answers draws from a fixed list and records the bounds it was asked for, so draw
 * order and draw count can be checked exactly.
 */
#include "genome/constant_domain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace gep {
namespace {

using Bounds = std::vector<std::pair<std::int32_t, std::int32_t>>;

// draw_constant takes two draws in 0..32767, u then v. It scales (u*32768+v)/1073741823 into
// low..high. For u = 16384 and v = 0, the fraction is 536870912/1073741823. The highest pair gives
// 1073741823, a fraction of exactly 1.
TEST(ConstantDomain, ConstantDrawIsTwoValuesScaledIntoTheRange) {
    struct Row {
        const char* name;
        double low, high;
        std::int32_t u, v;
        double expected;
    };
    const Row rows[] = {
        {"lowest draw", -2.0, 3.0, 0, 0, -2.0},
        {"highest draw", -2.0, 3.0, 32767, 32767, 3.0},
        {"u alone", -1.0, 1.0, 16384, 0, -1.0 + 2.0 * (536870912.0 / 1073741823.0)},
        {"v alone", 0.0, 10.0, 0, 3, 10.0 * (3.0 / 1073741823.0)},
        {"empty-width range", 2.5, 2.5, 123, 456, 2.5},
        // -0.1 + (0.3 - -0.1) * 1 rounds above 0.3: it is 0.3.
        {"rounded past high", -0.1, 0.3, 32767, 32767, 0.3},
    };
    for (const Row& row : rows) {
        ScriptedSource random({row.u, row.v});
        const double x = draw_constant(random, row.low, row.high);
        EXPECT_EQ(x, row.expected) << row.name;
        EXPECT_LE(x, row.high) << row.name;
        EXPECT_GE(x, row.low) << row.name;
        EXPECT_EQ(random.bounds, (Bounds{{0, 32767}, {0, 32767}})) << row.name;
    }
}

TEST(ConstantDomain, CreationDrawsEachGenesDomainThenItsConstants) {
    // Two chromosomes of two genes, a domain of three, two constants in 0..1.
    const ConstantShape shape{2, 2, 3, 2, 0.0, 1.0};
    std::vector<std::int32_t> script;
    Bounds expected_bounds;
    std::vector<std::uint8_t> domains;
    std::vector<double> values;
    for (std::int32_t gene = 0; gene < 4; ++gene) {
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::int32_t index = (gene + k) % 2;
            script.push_back(index);
            domains.push_back(static_cast<std::uint8_t>(index));
            expected_bounds.emplace_back(0, 1);
        }
        for (std::int32_t i = 0; i < 2; ++i) {
            const std::int32_t u = 1000 * gene + i;
            script.insert(script.end(), {u, 7});
            // Low is 0 and high is 1, so the value is simply the fraction from u and v.
            values.push_back((static_cast<double>(u) * 32768 + 7) / 1073741823.0);
            expected_bounds.insert(expected_bounds.end(), {{0, 32767}, {0, 32767}});
        }
    }
    ScriptedSource random(script);
    GeneConstants constants(shape);
    create_constants(random, constants);
    EXPECT_TRUE(random.exhausted());
    EXPECT_EQ(random.bounds, expected_bounds);
    EXPECT_EQ(constants.domains, domains);
    EXPECT_EQ(constants.values, values);
    // domain(1, 0) is chromosome 1, gene 0, the third gene overall, which starts at entry 2*3 = 6.
    EXPECT_EQ(constants.domain(1, 0)[0], domains[6]);
    // constants(1, 1)[1] is the second constant of chromosome 1, gene 1, the fourth gene overall,
    // which is entry 3*2+1 = 7.
    EXPECT_EQ(constants.constants(1, 1)[1], values[7]);
}

TEST(ConstantDomain, OneConstantDrawsNoDomain) {
    const ConstantShape shape{1, 2, 4, 1, 5.0, 6.0};
    // One constant takes only its two draws: the lowest pair gives 5.0 and the highest pair gives
    // 6.0.
    ScriptedSource random({0, 0, 32767, 32767});
    GeneConstants constants(shape);
    // The domains are filled with 9 beforehand, so the check below shows that creation sets them
    // to 0.
    constants.domains.assign(constants.domains.size(), 9);
    create_constants(random, constants);
    EXPECT_TRUE(random.exhausted());
    EXPECT_EQ(constants.domains, std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(constants.values, (std::vector<double>{5.0, 6.0}));
}

TEST(ConstantDomain, TheGeneratorsCreationStaysInItsBounds) {
    const ConstantShape shape{50, 3, 8, 256, -0.1, 0.3};
    RandomSource random(7);
    GeneConstants constants(shape);
    create_constants(random, constants);
    GeneConstants again(shape);
    RandomSource same(7);
    create_constants(same, again);
    EXPECT_EQ(constants.domains, again.domains);
    EXPECT_EQ(constants.values, again.values);
    EXPECT_EQ(random.state(), same.state());
    // With the same seed, creation must repeat the values, the domains and the final generator
    // state exactly.
    const auto [least, most] =
        std::minmax_element(constants.values.begin(), constants.values.end());
    EXPECT_GE(*least, -0.1);
    EXPECT_LE(*most, 0.3);
    EXPECT_LT(*least, 0.0);
    EXPECT_GT(*most, 0.2);
    // 256 constants: some domain entry indexes the last.
    EXPECT_EQ(*std::max_element(constants.domains.begin(), constants.domains.end()), 255);
}

TEST(ConstantDomain, QuestionMarksTakeTheDomainInReadingOrder) {
    // Codes: 1 '+' (2), 2 '*' (2), 3 'a', 4 '?'.
    const std::vector<std::int32_t> arity{0, 2, 2, 0, 0};
    // The three constants are picked by domain index: 0 gives 10, 1 gives 20, 2 gives 30.
    const std::vector<double> constants{10.0, 20.0, 30.0};
    const double none = -1.0;
    struct Row {
        const char* name;
        std::vector<SymbolCode> gene;
        std::vector<std::uint8_t> domain;
        std::int32_t met;
        std::vector<double> at;
    };
    const Row rows[] = {
        {"root alone", {4, 4, 4, 4}, {2, 0, 1, 1}, 1, {30.0, none, none, none}},
        {"in level order, past the expression none",
         {1, 4, 2, 3, 4, 4, 4},
         {1, 2, 0, 0},
         2,
         {none, 20.0, none, none, 30.0, none, none}},
        {"several from one constant", {2, 4, 4, 3}, {0, 0, 1, 2}, 2, {none, 10.0, 10.0, none}},
        {"no question mark", {1, 3, 3, 4}, {0, 1, 2, 0}, 0, {none, none, none, none}},
        {"a domain index past the constants", {4, 3}, {7, 0}, 1, {none, none}},
    };
    for (const Row& row : rows) {
        std::vector<double> at(row.gene.size(), none);
        // The return value counts the question marks met within the expression, and the fourth
        // argument, 4, is the code of '?'.
        EXPECT_EQ(question_values(row.gene, arity, 4, row.domain, constants, at), row.met)
            << row.name;
        EXPECT_EQ(at, row.at) << row.name;
    }
}

TEST(ConstantDomain, RecombinationExchangesTheDomainsItsPartHolds) {
    // Genes of 15 codes, rows of 6 genes; a domain stands after its gene's tail.
    struct Row {
        std::int32_t low, high;
        GeneSpan genes;
    };
    const Row rows[] = {
        {1, 90, {0, 6}},   // one-point inside the first gene: every domain
        {15, 90, {1, 6}},  // at a gene's start: that gene's domain and on
        {14, 90, {0, 6}},  // at gene 0's last code: its domain follows it
        {3, 10, {0, 0}},   // inside one gene: no domain
        {44, 46, {2, 3}},  // across a gene's end: that gene's domain
        {16, 30, {1, 2}},  // up to the next gene's start: gene 1's domain
        {16, 29, {1, 1}},  // up to gene 1's last code, which stays: its domain stays
    };
    for (const Row& row : rows)
        EXPECT_EQ(exchanged_genes(row.low, row.high, 15), row.genes) << row.low << ".." << row.high;
}

// Three chromosomes of three genes, domains of two, two constants; entry k of either list is k.
GeneConstants numbered() {
    // Three chromosomes times three genes times two entries make 18 domain entries and 18 values.
    // Gene g of chromosome c occupies entries (3c+g)*2 and (3c+g)*2+1.
    GeneConstants constants(ConstantShape{3, 3, 2, 2, 0.0, 100.0});
    for (std::size_t k = 0; k < constants.domains.size(); ++k)
        constants.domains[k] = static_cast<std::uint8_t>(k);
    for (std::size_t k = 0; k < constants.values.size(); ++k)
        constants.values[k] = static_cast<double>(k);
    return constants;
}

TEST(ConstantDomain, GenesPartsMoveWhole) {
    using Domains = std::vector<std::uint8_t>;
    using Values = std::vector<double>;
    {
        GeneConstants constants = numbered();
        // Genes 1 and 2 are entries 2..5 in chromosome 0 and 14..17 in chromosome 2, and these two
        // blocks trade places.
        swap_gene_constants(constants, 0, 2, GeneSpan{1, 3});
        EXPECT_EQ(constants.domains,
                  (Domains{0, 1, 14, 15, 16, 17, 6, 7, 8, 9, 10, 11, 12, 13, 2, 3, 4, 5}))
            << "swap of genes 1 and 2";
        EXPECT_EQ(constants.values,
                  (Values{0, 1, 14, 15, 16, 17, 6, 7, 8, 9, 10, 11, 12, 13, 2, 3, 4, 5}))
            << "swap of genes 1 and 2";
        swap_gene_constants(constants, 0, 2, GeneSpan{1, 1});
        EXPECT_EQ(constants.values[2], 14.0) << "an empty span";
    }
    {
        GeneConstants constants = numbered();
        // Chromosome 1 occupies entries 6..11. Its gene 2, entries 10 and 11, moves to the front,
        // and genes 0 and 1 shift one gene back.
        move_gene_constants_to_front(constants, 1, 2);
        EXPECT_EQ(constants.domains,
                  (Domains{0, 1, 2, 3, 4, 5, 10, 11, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17}))
            << "gene 2 of chromosome 1 to the front";
        EXPECT_EQ(constants.values[6], 10.0);
        EXPECT_EQ(constants.values[8], 6.0);
    }
    {
        const GeneConstants source = numbered();
        GeneConstants target(source.shape);
        // Entries 12..17 of the source land in entries 0..5 of the target, and the target's other
        // entries keep their zeros.
        copy_gene_constants(source, 2, target, 0);
        EXPECT_EQ(target.values,
                  (Values{12, 13, 14, 15, 16, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
            << "chromosome 2 copied to 0";
        EXPECT_EQ(target.domains[5], 17);
        EXPECT_EQ(target.domains[6], 0);
    }
}

}  // namespace
}  // namespace gep
