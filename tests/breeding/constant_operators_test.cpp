/*
 * Tests the operators that change a gene's constant domain and its constant values by feeding them
 * a scripted random source, which hands back the listed draws in order and records the bounds of
 * each request, so both the results and the exact order and ranges of the draws are checked. Each
 * test starts from numbered() data, applies one operator, and compares the whole domain and value
 * arrays with a second untouched copy that carries only the expected changes, which shows nothing
 * else moved.
 */
#include "breeding/constant_operators.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace gep {
namespace {

using Bounds = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Three chromosomes of two genes, a domain of five entries, four constants in -1..1; every
// domain entry and constant tells where it is.
GeneConstants numbered() {
    // Domains hold 3 x 2 x 5 = 30 entries, by chromosome then gene, so chromosome c gene g starts
    // at entry (c * 2 + g) * 5; chromosome 1 gene 0, for example, is entries 10..14.
    GeneConstants constants(ConstantShape{3, 2, 5, 4, -1.0, 1.0});
    for (std::size_t k = 0; k < constants.domains.size(); ++k)
        constants.domains[k] = static_cast<std::uint8_t>(k % 4);
    for (std::size_t k = 0; k < constants.values.size(); ++k)
        constants.values[k] = static_cast<double>(k) / 100.0;
    return constants;
}

// Copies one gene's domain out of the view so it can be compared with a plain vector.
std::vector<std::uint8_t> domain_of(GeneConstants& constants, int c, int g) {
    const auto domain = constants.domain(c, g);
    return {domain.begin(), domain.end()};
}

TEST(ConstantOperators, DomainMutationDrawsEveryPositionThenEachNewIndex) {
    GeneConstants constants = numbered();
    GeneConstants expected = numbered();
    // Positions 1-based over 3 x 2 x 5 entries: 7 (entry 6, holding 2), 30 (entry 29, holding
    // 1), 7 again (entry 6, by then holding 3). Entry 6 draws 2 (its own, repeated) then 3;
    // entry 29 draws 0; entry 6 draws 3 (its own now) then 1.
    ScriptedSource random({7, 30, 7, 2, 3, 0, 3, 1});
    domain_mutation(constants, 3, random);
    expected.domains[6] = 1;
    expected.domains[29] = 0;
    // The script must be used up, so no scripted draw goes unread.
    EXPECT_TRUE(random.exhausted());
    // All three positions are drawn before any new index, and every index is drawn in 0..3, one of
    // the four constants.
    EXPECT_EQ(random.bounds,
              (Bounds{{1, 30}, {1, 30}, {1, 30}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}}));
    EXPECT_EQ(constants.domains, expected.domains);
    EXPECT_EQ(constants.values, expected.values);
}

TEST(ConstantOperators, DomainMutationWithOneConstantDrawsNothing) {
    GeneConstants constants(ConstantShape{2, 1, 3, 1, 0.0, 1.0});
    ScriptedSource random({});
    // With a single constant no other index exists, so the operator draws nothing at all, not even
    // a position, whatever the rate.
    domain_mutation(constants, 5, random);
    EXPECT_TRUE(random.bounds.empty());
}

TEST(ConstantOperators, DomainInversionReversesAStretchOfOneGenesDomain) {
    struct Row {
        const char* name;
        std::vector<std::int32_t> script;
        Bounds bounds;
        int c, g;
        std::vector<std::uint8_t> domain;
    };
    // Chromosome 2 gene 1 holds entries 25..29: 1 2 3 0 1; chromosome 0 gene 0: 0 1 2 3 0.
    const std::vector<Row> rows = {
        {"middle stretch", {2, 1, 1, 3}, {{0, 2}, {0, 1}, {0, 3}, {2, 4}}, 2, 1, {1, 0, 3, 2, 1}},
        {"whole domain", {0, 0, 0, 4}, {{0, 2}, {0, 1}, {0, 3}, {1, 4}}, 0, 0, {0, 3, 2, 1, 0}},
        {"last two", {0, 0, 3, 4}, {{0, 2}, {0, 1}, {0, 3}, {4, 4}}, 0, 0, {0, 1, 2, 0, 3}},
    };
    for (const Row& row : rows) {
        GeneConstants constants = numbered();
        GeneConstants expected = numbered();
        ScriptedSource random(row.script);
        // Rate 1: a chromosome in 0..2, a gene in 0..1, a start in 0..3 and an end from start + 1
        // to 4, so the reversed stretch has at least two entries; the middle row reverses entries
        // 1..3, 2 3 0, into 0 3 2.
        domain_inversion(constants, 1, random);
        EXPECT_TRUE(random.exhausted()) << row.name;
        EXPECT_EQ(random.bounds, row.bounds) << row.name;
        EXPECT_EQ(domain_of(constants, row.c, row.g), row.domain) << row.name;
        // Writes the expected domain into the untouched copy, so the whole-array comparison proves
        // no other gene changed.
        std::copy(row.domain.begin(), row.domain.end(), expected.domain(row.c, row.g).begin());
        EXPECT_EQ(constants.domains, expected.domains) << row.name;
        EXPECT_EQ(constants.values, expected.values) << row.name;
    }
}

TEST(ConstantOperators, DomainTranspositionInsertsACopyAndDropsWhatPassesTheEnd) {
    struct Row {
        const char* name;
        std::vector<std::int32_t> script;
        Bounds bounds;
        std::vector<std::uint8_t> domain;  // chromosome 1, gene 0: entries 10..14, 2 3 0 1 2
    };
    // Draws: chromosome, gene, start of the copied stretch in 0..2, insertion point in 0..4, then
    // its length in 1..3; the first row copies entries 1..2 (3 0) before entry 3, giving 2 3 0 3 0
    // 1 2, and keeps the first five.
    const Bounds shape{{0, 2}, {0, 1}, {0, 2}, {0, 4}, {1, 3}};
    const std::vector<Row> rows = {
        {"length 2 from 1 before 3", {1, 0, 1, 3, 2}, shape, {2, 3, 0, 3, 0}},
        {"length 3 from 0 before 0", {1, 0, 0, 0, 3}, shape, {2, 3, 0, 2, 3}},
        {"length 1 before the last", {1, 0, 2, 4, 1}, shape, {2, 3, 0, 1, 0}},
        {"onto itself", {1, 0, 2, 2, 2}, shape, {2, 3, 0, 1, 0}},
    };
    for (const Row& row : rows) {
        GeneConstants constants = numbered();
        GeneConstants expected = numbered();
        ScriptedSource random(row.script);
        const std::vector<std::int32_t> lengths{1, 2, 3};
        // Rate 1 with lengths 1, 2 and 3; since the start is at most 2, even a length-3 stretch
        // ends inside the five entries.
        domain_transposition(constants, 1, lengths, random);
        EXPECT_TRUE(random.exhausted()) << row.name;
        EXPECT_EQ(random.bounds, row.bounds) << row.name;
        EXPECT_EQ(domain_of(constants, 1, 0), row.domain) << row.name;
        std::copy(row.domain.begin(), row.domain.end(), expected.domain(1, 0).begin());
        EXPECT_EQ(constants.domains, expected.domains) << row.name;
    }
}

TEST(ConstantOperators, ConstantMutationDrawsAFreshConstantInTheRange) {
    GeneConstants constants = numbered();
    GeneConstants expected = numbered();
    // Two distinct chromosomes, 1 then 0 (the repeated 1 uses up its draw): chromosome 1 gene 1
    // constant 3 drawn lowest, then chromosome 0 gene 0 constant 0 drawn highest.
    ScriptedSource random({1, 1, 0, 1, 3, 0, 0, 0, 0, 32767, 32767});
    // Rate 2 draws two distinct chromosomes first, drawing again on a repeat, then, for each in
    // drawn order, a gene, a constant index and two draws in 0..32767 for its new value.
    constant_mutation(constants, 2, random);
    EXPECT_TRUE(random.exhausted());
    EXPECT_EQ(random.bounds, (Bounds{{0, 2},
                                     {0, 2},
                                     {0, 2},
                                     {0, 1},
                                     {0, 3},
                                     {0, 32767},
                                     {0, 32767},
                                     {0, 1},
                                     {0, 3},
                                     {0, 32767},
                                     {0, 32767}}));
    // Two zero draws give the range's low end, -1.0, and two 32767 draws give its high end, 1.0;
    // every other constant keeps its numbered value.
    expected.constants(1, 1)[3] = -1.0;
    expected.constants(0, 0)[0] = 1.0;
    EXPECT_EQ(constants.values, expected.values);
    EXPECT_EQ(constants.domains, expected.domains);
}

}  // namespace
}  // namespace gep
