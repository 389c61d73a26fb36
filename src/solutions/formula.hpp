// Chromosomes as exact formulas in a, and whether a solution is the target polynomial itself.
#pragma once

#include <ginac/ginac.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "genome/genome.hpp"

namespace gep {

enum class Verdict {
    Exact,           // the same rational function as the target
    OnlyOnTheCases,  // agrees with the target for a = 1..10 but not identically
    NotOnTheCases,   // differs from the target already at some a in 1..10
    Undefined,       // divides by a subexpression that is identically 0
    // Only for experiments other than the classic one:
    OnTheCases,  // hits every case, and the experiment names no target formula
    Undecided,   // hits every case; neither shown equal to the target nor seen to differ
    Unverified,  // hits every case, but its reduced formula is not the engine's value at one
    // Under linear scaling: the target itself once A and B move within CONSTANTS_TOLERANCE.
    ExactUpToConstants,
};

// How far a fitted constant may be from the target's: relative, or absolute for a target
// constant below 1 in magnitude. Fits on noiseless cases land within about 1e-12 of the truth;
// the constants of formulas that differ differ by far more than 1e-6.
inline constexpr double CONSTANTS_TOLERANCE = 1e-6;

// "exact", "only on the cases", "not on the cases", "undefined", "on the cases", "undecided" or
// "unverified".
std::string_view verdict_text(Verdict verdict);

struct SolutionFormula {
    std::string infix;       // expressed part of each gene, genes joined by " + "
    std::string simplified;  // the reduced rational function, or why there is none
    Verdict verdict = Verdict::Undefined;
    std::optional<long> differs_at;  // first integer a >= 1 where formula and target differ
    // Another experiment's first difference: a case's a, or a point where the formula leaves
    // the target formula; differs_at stays empty then.
    std::optional<double> differs_at_point;
    // The whole point, variable by variable, for an experiment whose variables are not just a.
    std::vector<std::pair<char, double>> differs_at_variables;
    // Exact values there, or doubles where another experiment's are not rational functions;
    // "undefined" at a pole or where the engine fails.
    std::string solution_value;
    std::string target_value;
    // Under linear scaling with a target: whether the target is affine in the chromosome's
    // expression f, c0 + c1 f for some numbers c0 and c1, which is the looser rule that the
    // difference or the ratio of the scaled formula and the target is a constant.
    std::optional<bool> affine_in_target;
};

// The shortest text that reads back as the same double: "0.25", "-3", "1e+300".
std::string shortest_text(double value);

// Where the formula first differs, as the listing writes it; empty when it names no point.
std::string difference_point_text(const SolutionFormula& formula);

// The same with the variables named: "a = 3", "x = 1, y = 0.5".
std::string difference_place_text(const SolutionFormula& formula);

// The symbol a that every formula of this file is written in.
const GiNaC::symbol& formula_variable();

// 5a^4 + 4a^3 + 3a^2 + 2a + 1 in formula_variable().
GiNaC::ex target_polynomial();

// Infix of the expressed part of every gene, genes joined by " + ". Within a gene operators
// bind as usual (* and / before + and -, left to right) and parentheses appear exactly where
// the tree differs from that reading, e.g. "a-(a-a)" but "a-a-a". Throws std::invalid_argument
// unless is_well_formed_chromosome().
std::string expressed_infix(std::span<const char, CHROMOSOME_LENGTH> chromosome);

// The chromosome's formula in formula_variable(), built from the same trees; nullopt when some
// division has a divisor that is identically 0 as a rational function. Throws like
// expressed_infix().
std::optional<GiNaC::ex> chromosome_expression(std::span<const char, CHROMOSOME_LENGTH> chromosome);

// A rational function of formula_variable() as "N" or "(N)/(D)", each polynomial in descending
// powers of a and the denominator's leading coefficient positive. Throws std::invalid_argument
// for anything that is not a rational function of a.
std::string rational_function_text(const GiNaC::ex& rational_function);

// Reduces `expression` exactly and compares it with the target; `infix` stays empty. The search
// for a difference goes a = 1, 2, ...: a pole counts as a difference, and it ends because a
// non-zero polynomial has finitely many roots. Throws like rational_function_text().
SolutionFormula compare_with_target(const GiNaC::ex& expression);

// expressed_infix() and compare_with_target() of the chromosome's formula, or the verdict
// undefined when chromosome_expression() has none.
SolutionFormula analyse_solution(std::span<const char, CHROMOSOME_LENGTH> chromosome);

}  // namespace gep
