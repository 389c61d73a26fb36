/*
 * Tests the reading of classic chromosomes. expressed_infix renders the expressed part of each
 * gene and joins the genes with " + ", and analyse_solution simplifies that sum exactly and gives
 * a verdict against the target 5a^4 + 4a^3 + 3a^2 + 2a + 1. compare_with_target judges a ready
 * expression by the first integer where it leaves the target. Most rows pad one gene under test
 * with five one-symbol genes of a, so each infix ends in " + a + a + a + a + a" and each
 * simplified sum carries an extra 5*a.
 */
#include "solutions/formula.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "study_support.hpp"

namespace gep {
namespace {

// Five genes worth a each, to pad a chromosome around the gene a row is about.
std::string with_five_a(const std::string& gene) {
    // The gene under test comes first, so its infix leads the joined sum.
    return chromosome_of({gene, "a", "a", "a", "a", "a"});
}

// 5a^4 + 4a^3 + 3a^2 + 2a + 1 as 2a^4, 2a^4, a^4 + 2a^3, 2a^3 + 2a^2, (a + 1)^2 and 0.
const std::string TARGET_CHROMOSOME =
    chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"});

// Computes the target in long arithmetic so expected values are derived, not typed: target_at(1) =
// 5 + 4 + 3 + 2 + 1 = 15.
long target_at(long a) {
    return 5 * a * a * a * a + 4 * a * a * a + 3 * a * a + 2 * a + 1;
}

// (a - 1)(a - 2)...(a - n) at a.
long product_of_roots_at(long a, long n) {
    // Starting at 1 makes n = 0 the empty product; for a = 11 and n = 10 the factors are 10 down
    // to 1, giving 10! = 3628800.
    long product = 1;
    for (long k = 1; k <= n; ++k)
        product *= a - k;
    return product;
}

// Parentheses appear only where left-to-right reading would change the tree: a-(a-a) keeps them,
// a-a-a needs none, and a+a*a relies on precedence.
TEST(ExpressedInfix, ShowsOnlyTheExpressedPartWithTheParenthesesTheTreeNeeds) {
    const struct {
        std::string gene;
        std::string infix;
    } cases[] = {
        {"+*a-aa/", "(a-a/a)*a+a"},  // positions 9 to 14 unexpressed
        {"a******", "a"},            // a lone terminal; the head's functions are unexpressed
        {"-a-aa", "a-(a-a)"},       {"--aaaa", "a-a-a"},  {"/a*aa", "a/(a*a)"},
        {"*/aaa", "a/a*a"},         {"*+aaa", "(a+a)*a"}, {"+a*aa", "a+a*a"},
    };
    for (const auto& c : cases) {
        const std::string chromosome = with_five_a(c.gene);
        EXPECT_EQ(expressed_infix(symbols_of(chromosome)), c.infix + " + a + a + a + a + a")
            << c.gene;
    }
}

// The first gene puts * in the last position of its tail, and the second starts with Q; both must
// be refused with invalid_argument rather than printed.
TEST(ExpressedInfix, RefusesWhatBreedingCannotMake) {
    for (const std::string& chromosome : {with_five_a("+aaaaaaaaaaaaa*"), with_five_a("Qa")})
        EXPECT_THROW(expressed_infix(symbols_of(chromosome)), std::invalid_argument) << chromosome;
}

// Every row except the target differs at a = 1, where the target is 15: 6*a gives 6 and (10*a +
// 1)/2 gives 11/2. a/(a-a) divides by a sum that is identically 0, so it gets Undefined and no
// point of difference.
TEST(AnalyseSolution, SimplifiesExactlyAndComparesWithTheTarget) {
    const struct {
        std::string chromosome;
        std::string infix;
        std::string simplified;
        Verdict verdict;
        std::optional<long> differs_at;
        std::string solution_value;
    } cases[] = {
        {TARGET_CHROMOSOME,
         "a*a*(a*a)+a*a*(a*a) + a*a*(a*a)+a*a*(a*a) + a*a*(a*a)+a*a*(a+a) + "
         "a*a*(a+a)+(a*a+a*a) + (a+a/a)*(a+a/a) + a-a",
         "5*a^4 + 4*a^3 + 3*a^2 + 2*a + 1", Verdict::Exact, std::nullopt, ""},
        {with_five_a("a"), "a + a + a + a + a + a", "6*a", Verdict::NotOnTheCases, 1, "6"},
        {with_five_a("/a*aa"), "a/(a*a) + a + a + a + a + a", "(5*a^2 + 1)/a",
         Verdict::NotOnTheCases, 1, "6"},
        {with_five_a("/a+aa"), "a/(a+a) + a + a + a + a + a", "(10*a + 1)/2",
         Verdict::NotOnTheCases, 1, "11/2"},
        {with_five_a("-a*aa"), "a-a*a + a + a + a + a + a", "-a^2 + 6*a", Verdict::NotOnTheCases, 1,
         "5"},
        {with_five_a("/a-aa"), "a/(a-a) + a + a + a + a + a",
         "undefined: divides by an expression that is identically 0", Verdict::Undefined,
         std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.infix);
        const SolutionFormula formula = analyse_solution(symbols_of(c.chromosome));
        EXPECT_EQ(formula.infix, c.infix);
        EXPECT_EQ(formula.simplified, c.simplified);
        // Verdicts are compared through verdict_text, so a failure shows readable names.
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict));
        EXPECT_EQ(formula.differs_at, c.differs_at);
        EXPECT_EQ(formula.solution_value, c.solution_value);
        // A target value is expected only when a point of difference exists, and then it is the
        // target at that integer.
        EXPECT_EQ(formula.target_value,
                  c.differs_at ? std::to_string(target_at(*c.differs_at)) : "");
    }
}

TEST(CompareWithTarget, FindsTheFirstIntegerWhereAFormulaLeavesTheTarget) {
    const GiNaC::symbol& a = formula_variable();
    const GiNaC::ex target = target_polynomial();
    // roots(n) vanishes at 1..n, so target + roots(10) matches the target on 1..10 and first
    // leaves it at 11, by 10!; with 12 roots the first difference moves to 13. (a-1)*(a-2) is 2 at
    // a = 3, so that row differs at 3.
    const auto roots = [&](int n) {
        GiNaC::ex product = 1;
        for (int k = 1; k <= n; ++k)
            product *= a - k;
        return product;
    };
    const struct {
        const char* name;
        GiNaC::ex expression;
        Verdict verdict;
        std::optional<long> differs_at;
        std::string solution_value;
    } cases[] = {
        {"the target", target, Verdict::Exact, std::nullopt, ""},
        {"a removable pole", (target * (a - 11)).expand() / (a - 11), Verdict::Exact, std::nullopt,
         ""},
        {"agrees on 1..10", target + roots(10), Verdict::OnlyOnTheCases, 11,
         std::to_string(target_at(11) + product_of_roots_at(11, 10))},
        {"agrees on 1..12", target + roots(12), Verdict::OnlyOnTheCases, 13,
         std::to_string(target_at(13) + product_of_roots_at(13, 12))},
        {"a pole at 11", target + roots(10) / (a - 11), Verdict::OnlyOnTheCases, 11, "undefined"},
        {"a divisor that is 0 once expanded",
         target + 1 / (GiNaC::pow(a + 1, 2) - GiNaC::pow(a, 2) - 2 * a - 1), Verdict::Undefined,
         std::nullopt, ""},
        {"differs at 3", target + (a - 1) * (a - 2), Verdict::NotOnTheCases, 3,
         std::to_string(target_at(3) + 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The removable pole must simplify to Exact, the pole at 11 gives "undefined" as its value
        // there, and a divisor that expands to 0 makes the whole formula Undefined.
        const SolutionFormula formula = compare_with_target(c.expression);
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict));
        EXPECT_EQ(formula.differs_at, c.differs_at);
        EXPECT_EQ(formula.solution_value, c.solution_value);
        EXPECT_EQ(formula.target_value,
                  c.differs_at ? std::to_string(target_at(*c.differs_at)) : "");
    }
}

}  // namespace
}  // namespace gep
