/*
 * Builds exact GiNaC formulas and infix text from the gene trees of the fixed genome and judges
 * them against the target polynomial. chromosome_expression() sums the gene formulas.
 * compare_with_target() reduces that sum with normal(), prints it through rational_function_text()
 * and polynomial_text(), and then looks for the first whole a where it leaves the target.
 * analyse_solution() combines these and adds the infix. Every formula is written in the one symbol
 * from formula_variable().
 */
#include "solutions/formula.hpp"

#include <array>
#include <charconv>
#include <sstream>
#include <stdexcept>

#include "solutions/expression_tree.hpp"

namespace gep {
namespace {

// Used by both ways a formula is undefined, a zero divisor caught while building and a division by
// zero inside normal(); both leave the verdict at its default, Undefined.
constexpr std::string_view UNDEFINED_FORMULA =
    "undefined: divides by an expression that is identically 0";

// Precedence as an infix reader sees it; a terminal never needs parentheses.
int precedence(const TreeNode& node) {
    switch (node.symbol) {
        case '+':
        case '-':
            return 1;
        case '*':
        case '/':
            return 2;
        default:
            return 3;
    }
}

// Writes every node that has operands as a binary operator between children[0] and children[1].
std::string node_infix(const GeneTree& tree, std::int32_t index) {
    const TreeNode& node = tree[index];
    if (node.arity == 0) return std::string(1, node.symbol);
    const TreeNode& left = tree[node.children[0]];
    const TreeNode& right = tree[node.children[1]];
    std::string left_text = node_infix(tree, node.children[0]);
    std::string right_text = node_infix(tree, node.children[1]);
    // Operators of equal precedence group to the left, so only a right operand needs them.
    if (precedence(left) < precedence(node)) left_text = "(" + left_text + ")";
    // For a-(a-a) the right '-' has precedence 1, not above the outer 1, so it is wrapped; a*(a/a)
    // is wrapped likewise because * and / share a level.
    if (precedence(right) <= precedence(node)) right_text = "(" + right_text + ")";
    return left_text + node.symbol + right_text;
}

std::optional<GiNaC::ex> node_expression(const GeneTree& tree, std::int32_t index) {
    const TreeNode& node = tree[index];
    // Every terminal reads as the variable a, whatever its letter.
    if (node.arity == 0) return GiNaC::ex(formula_variable());
    const auto left = node_expression(tree, node.children[0]);
    if (!left) return std::nullopt;
    const auto right = node_expression(tree, node.children[1]);
    if (!right) return std::nullopt;
    switch (node.symbol) {
        case '+':
            return *left + *right;
        case '-':
            return *left - *right;
        case '*':
            return *left * *right;
        case '/':
            // GiNaC throws on a divisor it already sees as 0 and keeps one that only normal()
            // reveals, so both are caught here.
            if (GiNaC::normal(*right).is_zero()) return std::nullopt;
            return *left / *right;
        default:
            // Only + - * / have a formula here; any other function symbol throws.
            throw std::invalid_argument("no formula for function " + std::string(1, node.symbol));
    }
}

std::string numeric_text(const GiNaC::ex& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

GiNaC::numeric coefficient(const GiNaC::ex& polynomial, int power) {
    const GiNaC::ex c = polynomial.coeff(formula_variable(), power);
    // Only a rational number is accepted as a coefficient; anything else throws rather than being
    // printed.
    if (!GiNaC::is_a<GiNaC::numeric>(c) || !GiNaC::ex_to<GiNaC::numeric>(c).is_rational())
        throw std::invalid_argument("not a rational function of a: " + numeric_text(polynomial));
    return GiNaC::ex_to<GiNaC::numeric>(c);
}

struct PolynomialText {
    std::string text;
    int terms = 0;
    bool single_factor = false;  // a bare number or power of a, safe as a divisor
};

PolynomialText polynomial_text(const GiNaC::ex& polynomial) {
    const GiNaC::symbol& a = formula_variable();
    if (!polynomial.is_polynomial(a))
        throw std::invalid_argument("not a rational function of a: " + numeric_text(polynomial));
    PolynomialText result;
    // Runs from the highest power down to the lowest present, skipping zero coefficients.
    for (int power = polynomial.degree(a); power >= polynomial.ldegree(a); --power) {
        const GiNaC::numeric c = coefficient(polynomial, power);
        if (c.is_zero()) continue;
        const GiNaC::numeric magnitude = GiNaC::abs(c);
        std::string term;
        // The magnitude is written for a constant term or any coefficient other than 1, and a
        // fraction is parenthesised before a power: 1/2·a^2 prints "(1/2)*a^2", 3a prints "3*a", a
        // prints "a".
        if (power == 0 || magnitude != 1) {
            term = numeric_text(magnitude);
            if (!magnitude.is_integer() && power != 0) term.insert(0, 1, '(').push_back(')');
            if (power != 0) term += "*";
        }
        if (power >= 1) term += "a";
        if (power >= 2) term.append(1, '^').append(std::to_string(power));
        // The sign is kept apart from the magnitude: later terms get " - " or " + ", a negative
        // first term a bare "-", as in "-a^2 + 1".
        if (result.terms > 0)
            result.text += c.is_negative() ? " - " : " + ";
        else if (c.is_negative())
            result.text += "-";
        result.text += term;
        // Recomputed for each term, but it ends true only for a lone positive term that is 1, a
        // power of a or a whole number; "2*a" fails because after "/" it would read as (x/2)*a.
        result.single_factor = result.terms == 0 && !c.is_negative() &&
                               (magnitude == 1 || (power == 0 && magnitude.is_integer()));
        ++result.terms;
    }
    if (result.terms == 0) return {"0", 1, true};
    return result;
}

long last_case() {
    // The input of the last fitness case, which compare_with_target() uses to tell NotOnTheCases
    // from OnlyOnTheCases.
    return static_cast<long>(FITNESS_CASES.inputs.back());
}

}  // namespace

std::string_view verdict_text(Verdict verdict) {
    switch (verdict) {
        case Verdict::Exact:
            return "exact";
        case Verdict::OnlyOnTheCases:
            return "only on the cases";
        case Verdict::NotOnTheCases:
            return "not on the cases";
        case Verdict::OnTheCases:
            return "on the cases";
        case Verdict::Undecided:
            return "undecided";
        case Verdict::Unverified:
            return "unverified";
        case Verdict::ExactUpToConstants:
            return "exact up to constants";
        case Verdict::Undefined:
            // Falls through to the text after the switch, which also answers any value outside the
            // enumerators.
            break;
    }
    return "undefined";
}

std::string shortest_text(double value) {
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), written.ptr};
}

std::string difference_point_text(const SolutionFormula& formula) {
    if (formula.differs_at) return std::to_string(*formula.differs_at);
    if (formula.differs_at_point) return shortest_text(*formula.differs_at_point);
    return {};
}

std::string difference_place_text(const SolutionFormula& formula) {
    // Without named variables the point is written as a value of a, and as just "a = " when no
    // point is recorded.
    if (formula.differs_at_variables.empty()) return "a = " + difference_point_text(formula);
    std::string text;
    for (const auto& [letter, value] : formula.differs_at_variables)
        text += (text.empty() ? "" : ", ") + std::string(1, letter) + " = " + shortest_text(value);
    return text;
}

const GiNaC::symbol& formula_variable() {
    // A function-local static, so every formula shares one symbol; GiNaC tells symbols apart by
    // object rather than by name, so a second symbol named "a" would not cancel against this one.
    static const GiNaC::symbol a("a");
    return a;
}

GiNaC::ex target_polynomial() {
    const GiNaC::symbol& a = formula_variable();
    return 5 * GiNaC::pow(a, 4) + 4 * GiNaC::pow(a, 3) + 3 * GiNaC::pow(a, 2) + 2 * a + 1;
}

std::string expressed_infix(std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    std::string text;
    for (const GeneTree& tree : chromosome_trees(chromosome)) {
        if (!text.empty()) text += " + ";
        text += node_infix(tree, 0);
    }
    return text;
}

std::optional<GiNaC::ex> chromosome_expression(
    std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    GiNaC::ex sum = 0;
    for (const GeneTree& tree : chromosome_trees(chromosome)) {
        const auto gene = node_expression(tree, 0);
        if (!gene) return std::nullopt;
        sum += *gene;
    }
    return sum;
}

std::string rational_function_text(const GiNaC::ex& rational_function) {
    // normal() cancels common factors and numer_denom() splits the result; both parts are expanded
    // so that degree() and coeff() see plain sums of powers.
    const GiNaC::ex parts = GiNaC::normal(rational_function).numer_denom();
    GiNaC::ex numerator = parts.op(0).expand();
    GiNaC::ex denominator = parts.op(1).expand();
    const GiNaC::symbol& a = formula_variable();
    if (!denominator.is_polynomial(a))
        throw std::invalid_argument("not a rational function of a: " +
                                    numeric_text(rational_function));
    // Negating both parts keeps the value and makes the leading coefficient of the denominator
    // positive: a/(1 - a^2) prints as "-a/(a^2 - 1)".
    if (coefficient(denominator, denominator.degree(a)).is_negative()) {
        numerator = (-numerator).expand();
        denominator = (-denominator).expand();
    }
    const PolynomialText top = polynomial_text(numerator);
    if (denominator.is_equal(GiNaC::ex(1))) return top.text;
    const PolynomialText bottom = polynomial_text(denominator);
    // A numerator of several terms, and any denominator that is not a single factor, are
    // parenthesised: "(a^2 + 1)/(2*a)" but "1/a".
    return (top.terms > 1 ? "(" + top.text + ")" : top.text) + "/" +
           (bottom.single_factor ? bottom.text : "(" + bottom.text + ")");
}

SolutionFormula compare_with_target(const GiNaC::ex& expression) {
    SolutionFormula result;
    GiNaC::ex reduced;
    try {
        reduced = GiNaC::normal(expression);
    } catch (const std::domain_error&) {
        // GiNaC's division by zero: a pole_error from evaluation or an overflow_error from
        // normal(), both meaning the expression divides by something identically 0.
        result.simplified = UNDEFINED_FORMULA;
        return result;
    } catch (const std::overflow_error&) {
        result.simplified = UNDEFINED_FORMULA;
        return result;
    }
    // Throws for anything that is not a rational function of a, before the gap below treats both
    // parts as polynomials.
    result.simplified = rational_function_text(reduced);
    const GiNaC::symbol& a = formula_variable();
    const GiNaC::ex parts = reduced.numer_denom();
    const GiNaC::ex& numerator = parts.op(0);
    const GiNaC::ex& denominator = parts.op(1);
    const GiNaC::ex target = target_polynomial();
    // Vanishes exactly where the formula is defined and equals the target: at a pole it is the
    // numerator's value, which is not 0 since normal() leaves no common factor.
    const GiNaC::ex gap = (numerator - target * denominator).expand();
    if (gap.is_zero()) {
        result.verdict = Verdict::Exact;
        return result;
    }
    long k = 1;
    // For the reduced formula target + (a - 1)*(a - 2), the gap is (a - 1)*(a - 2), which is zero
    // at 1 and 2, so k stops at 3.
    while (gap.subs(a == k).is_zero())
        ++k;
    result.differs_at = k;
    // A difference at or before the last case's input misses a case; one beyond it means every
    // case is hit, yet the formula is not the target.
    result.verdict = k <= last_case() ? Verdict::NotOnTheCases : Verdict::OnlyOnTheCases;
    const GiNaC::ex denominator_at_k = denominator.subs(a == k);
    // A zero denominator at k is a pole, where the solution has no value.
    result.solution_value = denominator_at_k.is_zero()
                                ? "undefined"
                                : numeric_text(numerator.subs(a == k) / denominator_at_k);
    result.target_value = numeric_text(target.subs(a == k));
    return result;
}

SolutionFormula analyse_solution(std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    const auto expression = chromosome_expression(chromosome);
    SolutionFormula result;
    // Without an expression, the verdict keeps its default Undefined; infix is filled in
    // afterwards in both branches, since compare_with_target() leaves it empty.
    if (expression)
        result = compare_with_target(*expression);
    else
        result.simplified = UNDEFINED_FORMULA;
    result.infix = expressed_infix(chromosome);
    return result;
}

}  // namespace gep
