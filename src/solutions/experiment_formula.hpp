// Chromosomes of any experiment as formulas in its variables, built from the experiment's head,
// genes, functions and constants, judged on its cases as the engine scores them and, when the
// experiment names one, against its target formula.
//
// Exact algebra stands for every function whose value is a real function of its operands:
// + - * / Q (sqrt) E (exp) L (log) P (power); GiNaC simplifies them, and a formula holds wherever
// the engine's value is defined (a/a reads 1, although the engine fails at a = 0). F, T and %
// round or truncate; they stay as the named functions floor, ceil and rem (the remainder of the
// division truncated toward zero, of whole operands only), which GiNaC keeps as they are unless
// their operands are numbers (or floor or ceil of one another, which is that one). S and C are
// sin and cos, N a minus, I the inverse 1/x; constants enter as the numbers they are.
#pragma once

#include <ginac/ginac.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"
#include "solutions/formula.hpp"

namespace gep {

// Infix of the expressed part of every gene, genes joined by " + ": + - * / % as operators (* / %
// before + -, left to right, parentheses only where the tree differs from that reading), the
// one-operand functions and P as calls: "Q(a*a)", "P(a,a+a)". Throws std::invalid_argument when
// experiment_trees() does.
std::string expressed_infix(const Experiment& experiment, std::string_view chromosome);

// The symbol a variable letter is written as: formula_variable() for a, one symbol per letter.
const GiNaC::symbol& variable_symbol(char letter);

struct ExperimentFormula {
    std::optional<GiNaC::ex> formula;  // in variable_symbol()s; none when a node fails everywhere
    std::string fails_at;              // then the infix of the first such node
};

// The chromosome's formula: each node exact, a node whose operands are numbers where the engine
// fails for them (a divisor, remainder or logarithm of 0, the square root of a negative number, a
// number beyond the engine's value limit) failing the whole formula. Throws like
// expressed_infix().
ExperimentFormula experiment_formula(const Experiment& experiment, std::string_view chromosome);

// `formula` normalised, as "N" or "(N)/(D)": terms by falling power of a and then by their text,
// the denominator's first term positive; named functions print their reduced operands. For a
// rational function of a this is rational_function_text().
std::string formula_text(const GiNaC::ex& formula);

// The experiment's `target` read as a formula in `variables` (each a variable_symbol()) by
// GiNaC's reader, decimals taken as the exact fractions they spell; floor, ceil and rem read as
// the named functions above. Throws std::invalid_argument with the reason when it is none, not
// real, or nested more than 65 deep (parentheses, calls and signs in a row).
GiNaC::ex parse_target(std::string_view text, std::string_view variables = "a");

// Whether `formula` is `target` identically: exact algebra, sin and cos through exponentials so
// that sin(x)^2 + cos(x)^2 is 1 and sin(x + y) its expansion, and the rules of exp and log over
// the real numbers wherever both are defined (log of a product as the sum of its factors' logs,
// products of exponentials). False may also mean undecided.
bool is_identity(const GiNaC::ex& formula, const GiNaC::ex& target);

// The first case the target formula misses by more than rounding, as "case 2 of 3, a = 1: the
// target gives 2 and the case says 1" or "...: the target is undefined there and ..."; none when
// it fits them all. Verdicts against a target that misses are still given,
// but they judge the target as much as the solution.
std::optional<std::string> target_misses_cases(const Experiment& experiment,
                                               const GiNaC::ex& target);

// The first case where `formula` leaves the engine's value of the chromosome by more than
// rounding could (measured by the largest value met on the way), as "4 at a = 2 where the engine
// gives 16"; none when it holds at every case. The formula is evaluated in doubles with the
// engine's functions. Throws like expressed_infix().
std::optional<std::string> engine_disagreement(const Experiment& experiment,
                                               std::string_view chromosome,
                                               const GiNaC::ex& formula);

// Infix, simplified formula and verdict. The verdict evaluates the chromosome on every case as
// the engine does and scores it as the engine does: "not on the cases" names the first case it
// misses (or fails at). Hitting them all is "on the cases" without a target, otherwise "exact"
// when the formula is the target's, "only on the cases" with the first point where the
// chromosome (as the engine computes it) and the target are both defined and differ in exact
// arithmetic (rational functions: the first whole a from 1; others: whole a from 1 to 16, then
// 0 to -16, then k + 0.5, k + 0.3 and k + 0.7 of either sign), "undecided" when no point shows
// one. Before
// any of these, the formula as built, as reduced and as printed must give the engine's value at
// every case (engine_disagreement()); where one does not, the verdict is "unverified" (still "on
// the cases" without a target) and the simplified text names the case. Exact arithmetic is
// bounded (ExactLimits): past a bound the verdict is "undecided" ("on the cases" without a
// target) and the simplified text says which. Throws ExactWorkStopped when `stop` is set during
// the work.
SolutionFormula analyse_solution(const Experiment& experiment, std::string_view chromosome,
                                 const std::optional<GiNaC::ex>& target,
                                 const std::atomic<bool>* stop = nullptr);

}  // namespace gep
