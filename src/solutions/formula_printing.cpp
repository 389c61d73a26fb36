/*
 * Turns an exact formula into the listing's text: formula_text reduces it to one fraction, expands
 * numerator and denominator, and prints each as a sum of terms in falling powers of the variables.
 * Each term splits into a numeric coefficient and its other factors, printed by factor_text and
 * operand_text, which recurse into formula_text for roots, function arguments and bracketed
 * operands. Parentheses appear only where a part would not otherwise read as one unit.
 */
#include "solutions/formula_printing.hpp"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include "solutions/exact_limits.hpp"
#include "solutions/exact_reduction.hpp"
#include "solutions/experiment_formula.hpp"

namespace gep {
namespace exact_formula {

std::string numeric_text(const ex& value) {
    // Keeps the exact limits paused until the text is out, so that a huge number still prints
    // whole.
    const ExactLimitsPaused whole;
    std::ostringstream out;
    out << value;
    return out.str();
}

namespace {

// Power of the variables in one factor: x^n counts n, anything else 0; an n beyond an int sorts
// as 0 too. Only variables are symbols here.
int power_of_a(const ex& factor) {
    if (GiNaC::is_a<GiNaC::symbol>(factor)) return 1;
    if (!GiNaC::is_a<GiNaC::power>(factor) || !GiNaC::is_a<GiNaC::symbol>(factor.op(0)) ||
        !GiNaC::is_a<numeric>(factor.op(1)))
        return 0;
    const numeric& exponent = GiNaC::ex_to<numeric>(factor.op(1));
    // a^3 gives 3 and a^-2 gives -2, while a^(1/2) or a^3000000 gives 0 and sorts among the other
    // factors.
    return exponent.is_integer() && GiNaC::abs(exponent) < 1000000 ? exponent.to_int() : 0;
}

// A factor that reads as one unit after ^ or before it.
std::string operand_text(const ex& operand);

std::string factor_text(const ex& factor) {
    if (GiNaC::is_a<GiNaC::power>(factor)) {
        const ex& base = factor.op(0);
        const ex& exponent = factor.op(1);
        if (exponent.is_equal(GiNaC::ex(1) / 2)) return "sqrt(" + formula_text(base) + ")";
        const bool whole =
            GiNaC::is_a<numeric>(exponent) && GiNaC::ex_to<numeric>(exponent).is_pos_integer();
        // A positive whole exponent prints bare, as in a^3; any other goes through operand_text,
        // so a^-2 reads a^(-2).
        return operand_text(base) + "^" + (whole ? numeric_text(exponent) : operand_text(exponent));
    }
    if (GiNaC::is_a<GiNaC::function>(factor)) {
        std::string text = GiNaC::ex_to<GiNaC::function>(factor).get_name() + "(";
        for (std::size_t k = 0; k < factor.nops(); ++k)
            text += (k == 0 ? "" : ", ") + formula_text(factor.op(k));
        return text + ")";
    }
    return numeric_text(factor);
}

std::string operand_text(const ex& operand) {
    // Symbols, calls, whole numbers from 0 and square roots read as one unit; a negative number,
    // fraction, product, sum or other power is bracketed.
    const bool unit =
        GiNaC::is_a<GiNaC::symbol>(operand) || GiNaC::is_a<GiNaC::function>(operand) ||
        (GiNaC::is_a<numeric>(operand) && GiNaC::ex_to<numeric>(operand).is_nonneg_integer()) ||
        (GiNaC::is_a<GiNaC::power>(operand) && operand.op(1).is_equal(GiNaC::ex(1) / 2));
    if (unit) return factor_text(operand);
    std::string text = "(";
    text += formula_text(operand);
    return text + ")";
}

// One product of a sum: its numeric factors folded into coefficient, the remaining factors' texts
// joined by '*', and factor_count 0 for a bare number.
struct Term {
    numeric coefficient = 1;
    int power = 0;  // of a
    std::string factors;
    std::size_t factor_count = 0;
};

Term term_of(const ex& product) {
    Term term;
    std::vector<ex> factors;
    if (GiNaC::is_a<GiNaC::mul>(product)) {
        for (std::size_t k = 0; k < product.nops(); ++k)
            factors.push_back(product.op(k));
    } else {
        factors.push_back(product);
    }
    std::vector<std::pair<int, std::string>> texts;
    for (const ex& factor : factors) {
        if (GiNaC::is_a<numeric>(factor)) {
            term.coefficient *= GiNaC::ex_to<numeric>(factor);
            continue;
        }
        const int power = power_of_a(factor);
        term.power += power;
        // Powers of a first, as a polynomial reads; the rest by their text.
        texts.emplace_back(power == 0 ? 1 : 0, factor_text(factor));
    }
    // 3*exp(a)*a^2 gives coefficient 3, power 2 and factors a^2*exp(a).
    std::sort(texts.begin(), texts.end());
    for (const auto& [order, text] : texts)
        term.factors += (term.factors.empty() ? "" : "*") + text;
    term.factor_count = texts.size();
    return term;
}

struct SumText {
    std::string text;
    int terms = 0;
    bool single_factor = false;  // one positive factor or whole number, safe as a divisor
    bool leading_negative = false;
};

SumText sum_text(const ex& sum) {
    if (sum.is_zero()) return {"0", 1, true, false};
    std::vector<Term> terms;
    if (GiNaC::is_a<GiNaC::add>(sum)) {
        for (std::size_t k = 0; k < sum.nops(); ++k)
            terms.push_back(term_of(sum.op(k)));
    } else {
        terms.push_back(term_of(sum));
    }
    // By falling power of a, a number after the terms of its power, as a polynomial reads.
    std::sort(terms.begin(), terms.end(), [](const Term& x, const Term& y) {
        if (x.power != y.power) return x.power > y.power;
        // 2 + a^2 - 3*a prints as a^2 - 3*a + 2.
        if ((x.factor_count == 0) != (y.factor_count == 0)) return y.factor_count == 0;
        return x.factors < y.factors;
    });
    SumText result;
    for (const Term& term : terms) {
        const numeric magnitude = GiNaC::abs(term.coefficient);
        std::string text;
        // A coefficient of 1 or -1 before factors is dropped, and a fraction before factors is
        // bracketed, as in (1/2)*a; the sign is added by the joining below.
        if (term.factor_count == 0 || magnitude != 1) {
            text = numeric_text(magnitude);
            if (!magnitude.is_integer() && term.factor_count > 0)
                text.insert(0, 1, '(').push_back(')');
            if (term.factor_count > 0) text += "*";
        }
        text += term.factors;
        const bool negative = term.coefficient.is_negative();
        if (result.terms > 0)
            result.text += negative ? " - " : " + ";
        else if (negative)
            result.text += "-";
        result.text += text;
        if (result.terms == 0) result.leading_negative = negative;
        ++result.terms;
    }
    // A sum that is not zero has a term, so front() exists. A divisor stays unbracketed only as a
    // single factor with coefficient 1 or as a whole number from 0: 2*a is bracketed, since a/2*a
    // would misread.
    const Term& only = terms.front();
    result.single_factor = result.terms == 1 && !only.coefficient.is_negative() &&
                           ((GiNaC::abs(only.coefficient) == 1 && only.factor_count == 1) ||
                            (only.factor_count == 0 && only.coefficient.is_integer()));
    return result;
}

}  // namespace
}  // namespace exact_formula

using namespace exact_formula;

std::string formula_text(const ex& formula) {
    const Fraction parts = reduce(formula);
    ex numerator = parts.numerator.expand();
    ex denominator = parts.denominator.expand();
    // Negating both makes the denominator lead positive, so a/(-a - 1) prints as -a/(a + 1).
    if (sum_text(denominator).leading_negative) {
        numerator = (-numerator).expand();
        denominator = (-denominator).expand();
    }
    const SumText top = sum_text(numerator);
    if (denominator.is_equal(ex(1))) return top.text;
    const SumText bottom = sum_text(denominator);
    // For example (a + 1)/(2*a): both sides need brackets here.
    return (top.terms > 1 ? "(" + top.text + ")" : top.text) + "/" +
           (bottom.single_factor ? bottom.text : "(" + bottom.text + ")");
}

}  // namespace gep
