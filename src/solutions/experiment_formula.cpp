#include "solutions/experiment_formula.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "evaluation/general_evaluation.hpp"
#include "genome/general_population.hpp"
#include "solutions/exact_limits.hpp"
#include "solutions/expression_tree.hpp"

namespace gep {
namespace {

using GiNaC::ex;
using GiNaC::numeric;

// A number the engine fails on, met while GiNaC evaluates a named function.
[[noreturn]] void fail_on_number(const char* function) {
    throw std::domain_error(std::string(function) + " of a number the engine cannot take");
}

// floor of a rational number, exactly: GiNaC's quotient truncates toward zero.
numeric floor_of_number(const numeric& x) {
    const numeric quotient = GiNaC::iquo(x.numer(), x.denom());
    return x.is_negative() && !x.is_integer() ? quotient - 1 : quotient;
}

// A real number that is not rational: a float from a numeric evaluation, done the engine's way.
bool is_float(const numeric& x) {
    return x.is_real() && !x.is_rational();
}

numeric engine_value(char function, const numeric& x, const numeric& y, const char* name) {
    double result = 0.0;
    if (!apply_function(function, x.to_double(), y.to_double(), result)) fail_on_number(name);
    return result;
}

}  // namespace

// The named functions of F, T and %. Declared at namespace scope as GiNaC's macros require.
DECLARE_FUNCTION_1P(floor_function)
DECLARE_FUNCTION_1P(ceiling_function)
DECLARE_FUNCTION_2P(remainder_function)

namespace {

// A whole number rounds to itself: floor(ceil(x)) is ceil(x), for every x.
bool is_rounded(const ex& x) {
    return is_ex_the_function(x, floor_function) || is_ex_the_function(x, ceiling_function);
}

// floor of a constant such as exp(1/2), when its value is clearly not whole: GiNaC keeps the
// constant exact, so only its numeric value tells. Near a whole number it stays as it is.
std::optional<numeric> floor_of_constant(const ex& x) {
    if (GiNaC::is_a<numeric>(x)) return std::nullopt;
    try {
        const ex value = x.evalf();
        if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
            return std::nullopt;
        const double number = GiNaC::ex_to<numeric>(value).to_double();
        const double below = std::floor(number);
        if (!std::isfinite(number) || std::fabs(number) > 1e15 || number - below < 1e-9 ||
            below + 1 - number < 1e-9)
            return std::nullopt;
        return numeric(static_cast<long>(below));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ex floor_eval(const ex& x) {
    if (is_rounded(x)) return x;
    if (const auto constant = floor_of_constant(x)) return *constant;
    if (GiNaC::is_a<numeric>(x)) {
        const numeric& n = GiNaC::ex_to<numeric>(x);
        if (n.is_rational()) return floor_of_number(n);
        if (is_float(n)) return engine_value('F', n, 0, "floor");
    }
    return floor_function(x).hold();
}

ex ceiling_eval(const ex& x) {
    if (is_rounded(x)) return x;
    if (const auto constant = floor_of_constant(x)) return *constant + 1;
    if (GiNaC::is_a<numeric>(x)) {
        const numeric& n = GiNaC::ex_to<numeric>(x);
        if (n.is_rational()) return -floor_of_number(-n);
        if (is_float(n)) return engine_value('T', n, 0, "ceil");
    }
    return ceiling_function(x).hold();
}

// Whole operands within the engine's bound only, and a divisor other than 0; the sign follows x.
ex remainder_eval(const ex& x, const ex& y) {
    if (GiNaC::is_a<numeric>(x) && GiNaC::is_a<numeric>(y)) {
        const numeric& n = GiNaC::ex_to<numeric>(x);
        const numeric& d = GiNaC::ex_to<numeric>(y);
        if (n.is_rational() && d.is_rational()) {
            const numeric bound(static_cast<long>(INTEGER_OPERAND_LIMIT));
            if (!n.is_integer() || !d.is_integer() || GiNaC::abs(n) > bound ||
                GiNaC::abs(d) > bound || d.is_zero())
                fail_on_number("rem");
            return GiNaC::irem(n, d);
        }
        if (is_float(n) && is_float(d)) return engine_value('%', n, d, "rem");
    }
    return remainder_function(x, y).hold();
}

}  // namespace

REGISTER_FUNCTION(floor_function, eval_func(floor_eval).evalf_func(floor_eval).set_name("floor"))
REGISTER_FUNCTION(ceiling_function,
                  eval_func(ceiling_eval).evalf_func(ceiling_eval).set_name("ceil"))
REGISTER_FUNCTION(remainder_function,
                  eval_func(remainder_eval).evalf_func(remainder_eval).set_name("rem"))

namespace {

// Whether `formula` holds any of the letters' symbols.
bool has_variable(const ex& formula, std::string_view letters) {
    return std::any_of(letters.begin(), letters.end(),
                       [&formula](char letter) { return formula.has(variable_symbol(letter)); });
}

// Values of the variables, in the experiment's order: a case's, or a point searched.
struct Point {
    std::string_view letters;
    std::vector<double> values;

    GiNaC::exmap substitution() const {
        GiNaC::exmap map;
        for (std::size_t v = 0; v < letters.size(); ++v)
            map[variable_symbol(letters[v])] = numeric(values[v]);
        return map;
    }
    // The values as the exact rationals the doubles are.
    GiNaC::exmap exact_substitution() const;
    std::optional<double> value_of(const ex& symbol) const {
        for (std::size_t v = 0; v < letters.size(); ++v) {
            if (symbol.is_equal(variable_symbol(letters[v]))) return values[v];
        }
        return std::nullopt;
    }
    // "a = 2", "x = 1, y = 0.5".
    std::string text() const {
        std::string text;
        for (std::size_t v = 0; v < letters.size(); ++v)
            text += (v == 0 ? "" : ", ") + std::string(1, letters[v]) + " = " +
                    shortest_text(values[v]);
        return text;
    }
};

Point case_point(const Experiment& experiment, const ExperimentCase& c) {
    Point point{experiment.variables, {}};
    for (std::size_t v = 0; v < experiment.variables.size(); ++v)
        point.values.push_back(c.value(v));
    return point;
}

std::string numeric_text(const ex& value) {
    const ExactLimitsPaused whole;
    std::ostringstream out;
    out << value;
    return out.str();
}

// A double as the exact rational it is.
numeric exact_number(double value) {
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent);
    const auto digits = static_cast<long>(std::ldexp(mantissa, 53));
    return numeric(digits) * GiNaC::pow(numeric(2), numeric(exponent - 53));
}

GiNaC::exmap Point::exact_substitution() const {
    GiNaC::exmap map;
    for (std::size_t v = 0; v < letters.size(); ++v)
        map[variable_symbol(letters[v])] = exact_number(values[v]);
    return map;
}

const numeric& value_limit() {
    static const numeric limit = exact_number(VALUE_LIMIT);
    return limit;
}

// ---- reducing

bool is_rational_number(const ex& x) {
    return GiNaC::is_a<numeric>(x) && GiNaC::ex_to<numeric>(x).is_rational();
}

// GiNaC's normal() loses nested powers whose exponent is no rational number: (a^a)^a reads a^a,
// (2^a)^a reads 2^a. Such powers are reduced here as unknowns instead, innermost first, each
// with its base and exponent reduced, equal ones sharing an unknown; normal() then sees none.
class PowerUnknowns : public GiNaC::map_function {
  public:
    ex operator()(const ex& e) override {
        ex mapped = e.map(*this);
        if (!GiNaC::is_a<GiNaC::power>(mapped) || is_rational_number(mapped.op(1))) return mapped;
        ex power = GiNaC::pow(GiNaC::normal(mapped.op(0)), GiNaC::normal(mapped.op(1)));
        if (!GiNaC::is_a<GiNaC::power>(power) || is_rational_number(power.op(1))) return power;
        if (const auto known = unknowns_.find(power); known != unknowns_.end())
            return known->second;
        const GiNaC::symbol unknown;
        unknowns_.emplace(power, unknown);
        // Inner unknowns are all known by now: one substitution restores the whole power.
        values_.emplace(unknown, power.subs(values_));
        return unknown;
    }
    const GiNaC::exmap& values() const { return values_; }

  private:
    GiNaC::exmap unknowns_;
    GiNaC::exmap values_;
};

struct Fraction {
    ex numerator;
    ex denominator;
};

// `formula` as numerator and denominator in lowest terms, as normal() would give them.
Fraction reduce(const ex& formula) {
    PowerUnknowns unknowns;
    const ex parts = GiNaC::normal(unknowns(formula)).numer_denom();
    return {parts.op(0).subs(unknowns.values()), parts.op(1).subs(unknowns.values())};
}

ex reduced_formula(const ex& formula) {
    const Fraction parts = reduce(formula);
    return parts.numerator / parts.denominator;
}

// A term of an expanded sum as its rational coefficient and the rest; none for a float one.
std::optional<std::pair<numeric, ex>> split_term(const ex& term) {
    if (GiNaC::is_a<numeric>(term)) {
        const numeric& number = GiNaC::ex_to<numeric>(term);
        if (!number.is_rational()) return std::nullopt;
        return std::pair<numeric, ex>{number, ex(1)};
    }
    if (GiNaC::is_a<GiNaC::mul>(term)) {
        // GiNaC keeps a product's number last.
        const ex last = term.op(term.nops() - 1);
        if (GiNaC::is_a<numeric>(last)) {
            const numeric& number = GiNaC::ex_to<numeric>(last);
            if (!number.is_rational()) return std::nullopt;
            return std::pair<numeric, ex>{number, term / last};
        }
    }
    return std::pair<numeric, ex>{numeric(1), term};
}

std::vector<ex> sum_terms(const ex& sum) {
    std::vector<ex> terms;
    if (GiNaC::is_a<GiNaC::add>(sum)) {
        for (std::size_t k = 0; k < sum.nops(); ++k)
            terms.push_back(sum.op(k));
    } else {
        terms.push_back(sum);
    }
    return terms;
}

bool is_sine_or_cosine(const ex& e) {
    return GiNaC::is_the_function<GiNaC::sin_SERIAL>(e) ||
           GiNaC::is_the_function<GiNaC::cos_SERIAL>(e);
}

// sin(u) and cos(u) as (P - 1/P)/2i and (P + 1/P)/2 with P = exp(iu), so that normal() sees the
// identities of sine and cosine. The argument u, expanded, is a sum of rational multiples c*m of
// parts m; exp(i*m/L) becomes an unknown E_m, L the common denominator of m's multiples, and P
// the product of the E_m^(c*L). Unknowns stand for things that may be related (exp(i*x) and
// exp(i*sin(x))), so an identity may go unseen, but none is made up.
class TrigAsExponentials : public GiNaC::map_function {
  public:
    explicit TrigAsExponentials(const ex& formula) {
        for (auto node = formula.preorder_begin(); node != formula.preorder_end(); ++node) {
            if (!is_sine_or_cosine(*node)) continue;
            for (const ex& term : sum_terms(node->op(0).expand())) {
                const auto split = split_term(term);
                if (!split) continue;
                numeric& common =
                    denominators_.try_emplace(split->second, numeric(1)).first->second;
                common = GiNaC::lcm(common, split->first.denom());
            }
        }
    }
    ex operator()(const ex& e) override {
        if (!is_sine_or_cosine(e)) return e.map(*this);
        ex exponential = 1;
        for (const ex& term : sum_terms(e.op(0).expand())) {
            const auto split = split_term(term);
            if (!split) return e;  // a float in the argument: no exact form
            const auto common = denominators_.find(split->second);
            if (common == denominators_.end()) return e;
            auto unknown = unknowns_.find(split->second);
            if (unknown == unknowns_.end())
                unknown = unknowns_.emplace(split->second, GiNaC::symbol()).first;
            exponential *= GiNaC::pow(unknown->second, split->first * common->second);
        }
        if (GiNaC::is_the_function<GiNaC::sin_SERIAL>(e))
            return (exponential - 1 / exponential) / (2 * GiNaC::I);
        return (exponential + 1 / exponential) / 2;
    }

  private:
    std::map<ex, numeric, GiNaC::ex_is_less> denominators_;
    std::map<ex, GiNaC::symbol, GiNaC::ex_is_less> unknowns_;
};

bool has_sine_or_cosine(const ex& formula) {
    return std::any_of(formula.preorder_begin(), formula.preorder_end(), is_sine_or_cosine);
}

// The rules of exp and log over the real numbers, where the engine computes: log(exp(u)) is u,
// and exp(r*log(u)) is u^r wherever log(u) is defined. GiNaC keeps both as written, since they
// fail for complex values; they make no identity up where a formula is defined.
class RealExpLog : public GiNaC::map_function {
  public:
    ex operator()(const ex& e) override {
        ex mapped = e.map(*this);
        if (GiNaC::is_the_function<GiNaC::log_SERIAL>(mapped) &&
            GiNaC::is_the_function<GiNaC::exp_SERIAL>(mapped.op(0)))
            return mapped.op(0).op(0);
        if (!GiNaC::is_the_function<GiNaC::exp_SERIAL>(mapped)) return mapped;
        ex product = 1;
        bool rewritten = false;
        for (const ex& term : sum_terms(mapped.op(0).expand())) {
            const auto logarithm = log_factor(term);
            if (logarithm) {
                product *= GiNaC::pow(logarithm->op(0), term / *logarithm);
                rewritten = true;
            } else {
                product *= GiNaC::exp(term);
            }
        }
        return rewritten ? product : mapped;
    }

  private:
    static std::optional<ex> log_factor(const ex& term) {
        if (GiNaC::is_the_function<GiNaC::log_SERIAL>(term)) return term;
        if (!GiNaC::is_a<GiNaC::mul>(term)) return std::nullopt;
        for (std::size_t k = 0; k < term.nops(); ++k) {
            if (GiNaC::is_the_function<GiNaC::log_SERIAL>(term.op(k))) return term.op(k);
        }
        return std::nullopt;
    }
};

// log(w) as the sum of the logarithms of w's factors, log|c| + e1 log|f1| + ..., each |f| an
// unknown (f taken with its sign and content out, so that log|x+1| is log|-2x-2| - log 2) and
// log|c| of a number the sum of its primes' logarithms. Where log(w) is defined w > 0, and there
// log(w) = log|w| is that sum: the rule holds wherever the formula is defined, and for a
// difference formula - target wherever both are. log|exp(u)| is u.
class LogsOfFactors : public GiNaC::map_function {
  public:
    ex operator()(const ex& e) override {
        ex mapped = e.map(*this);
        if (!GiNaC::is_the_function<GiNaC::log_SERIAL>(mapped)) return mapped;
        const ex parts = GiNaC::normal(mapped.op(0)).numer_denom();
        return log_of_product(parts.op(0)) - log_of_product(parts.op(1));
    }

  private:
    ex log_of_product(const ex& product) {
        const ex factored = GiNaC::factor(product);
        ex sum = 0;
        const bool several = GiNaC::is_a<GiNaC::mul>(factored);
        for (std::size_t k = 0; k < (several ? factored.nops() : 1); ++k) {
            const ex factor = several ? factored.op(k) : factored;
            ex base = factor;
            ex exponent = 1;
            if (GiNaC::is_a<GiNaC::power>(factor)) {
                base = factor.op(0);
                exponent = factor.op(1);
            }
            sum += exponent * log_of_factor(base);
        }
        return sum;
    }

    ex log_of_factor(const ex& factor) {
        if (GiNaC::is_a<numeric>(factor)) return log_of_number(GiNaC::ex_to<numeric>(factor));
        if (GiNaC::is_the_function<GiNaC::exp_SERIAL>(factor)) return factor.op(0);
        ex content = 1;
        ex primitive = factor;
        if (factor.is_polynomial(polynomial_symbols(factor))) {
            content = factor.integer_content();
            primitive = (factor / content).expand();
        }
        const ex negated = (-primitive).expand();
        const ex& key = GiNaC::ex_is_less()(negated, primitive) ? negated : primitive;
        return log_of_number(GiNaC::ex_to<numeric>(content)) + unknown(key);
    }

    // log|c| for a rational c other than 0: small primes each their unknown, the rest one.
    ex log_of_number(const numeric& number) {
        if (!number.is_rational() || number.is_zero()) return GiNaC::log(GiNaC::abs(number));
        return log_of_whole(GiNaC::abs(number.numer())) - log_of_whole(number.denom());
    }

    ex log_of_whole(numeric whole) {
        ex sum = 0;
        for (long prime = 2; prime < 1000 && whole > 1; ++prime) {
            while (GiNaC::irem(whole, numeric(prime)).is_zero()) {
                whole = GiNaC::iquo(whole, numeric(prime));
                sum += unknown(numeric(prime));
            }
        }
        if (whole > 1) sum += unknown(whole);
        return sum;
    }

    ex unknown(const ex& key) {
        auto found = unknowns_.find(key);
        if (found == unknowns_.end()) found = unknowns_.emplace(key, GiNaC::symbol()).first;
        return found->second;
    }

    static GiNaC::lst polynomial_symbols(const ex& e) {
        GiNaC::lst symbols;
        for (auto node = e.preorder_begin(); node != e.preorder_end(); ++node) {
            if (GiNaC::is_a<GiNaC::symbol>(*node)) symbols.append(*node);
        }
        symbols.sort();
        symbols.unique();
        return symbols;
    }

    std::map<ex, GiNaC::symbol, GiNaC::ex_is_less> unknowns_;
};

// exp(u) as the product of exp(c*m) over the terms c*m of u expanded, exp(m/L) an unknown E_m and
// exp(c*m) its power c*L (L the common denominator of m's multiples): exp(x)*exp(1) is
// exp(x + 1) everywhere.
class ExpProducts : public GiNaC::map_function {
  public:
    explicit ExpProducts(const ex& formula) {
        for (auto node = formula.preorder_begin(); node != formula.preorder_end(); ++node) {
            if (!GiNaC::is_the_function<GiNaC::exp_SERIAL>(*node)) continue;
            for (const ex& term : sum_terms(node->op(0).expand())) {
                const auto split = split_term(term);
                if (!split) continue;
                numeric& common =
                    denominators_.try_emplace(split->second, numeric(1)).first->second;
                common = GiNaC::lcm(common, split->first.denom());
            }
        }
    }
    ex operator()(const ex& e) override {
        if (!GiNaC::is_the_function<GiNaC::exp_SERIAL>(e)) return e.map(*this);
        ex product = 1;
        for (const ex& term : sum_terms(e.op(0).expand())) {
            const auto split = split_term(term);
            const auto common = split ? denominators_.find(split->second) : denominators_.end();
            if (common == denominators_.end()) {
                product *= GiNaC::exp(term.map(*this));
                continue;
            }
            auto unknown = unknowns_.find(split->second);
            if (unknown == unknowns_.end())
                unknown = unknowns_.emplace(split->second, GiNaC::symbol()).first;
            product *= GiNaC::pow(unknown->second, split->first * common->second);
        }
        return product;
    }

  private:
    std::map<ex, numeric, GiNaC::ex_is_less> denominators_;
    std::map<ex, GiNaC::symbol, GiNaC::ex_is_less> unknowns_;
};

bool is_zero_as_written(const ex& formula) {
    if (has_sine_or_cosine(formula)) {
        TrigAsExponentials exponentials(formula);
        if (reduce(exponentials(formula)).numerator.is_zero()) return true;
    }
    return reduce(formula).numerator.is_zero();
}

bool is_identically_zero(const ex& formula) {
    if (is_zero_as_written(formula)) return true;
    RealExpLog real;
    const ex rewritten = real(formula);
    if (!rewritten.is_equal(formula) && is_zero_as_written(rewritten)) return true;
    // Then the logarithms of factors and the products of exponentials. What GiNaC cannot factor
    // or reduce here decides nothing: a divisor must not fail for it.
    try {
        LogsOfFactors logs;
        const ex split = logs(rewritten);
        ExpProducts exponentials(split);
        const ex products = exponentials(split);
        return !products.is_equal(rewritten) && is_zero_as_written(products);
    } catch (const BeyondExactLimits&) {
        throw;
    } catch (const ExactWorkStopped&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- the expression as written

int precedence(const TreeNode& node) {
    if (node.arity != 2 || node.symbol == 'P') return 3;
    return node.symbol == '+' || node.symbol == '-' ? 1 : 2;
}

std::string node_infix(const GeneTree& tree, std::int32_t index) {
    const TreeNode& node = tree[index];
    if (node.arity == 0) return std::string(1, node.symbol);
    std::string left = node_infix(tree, node.children[0]);
    if (node.arity == 1) return std::string(1, node.symbol) + "(" + left + ")";
    std::string right = node_infix(tree, node.children[1]);
    if (node.symbol == 'P') return "P(" + left + "," + right + ")";
    // Operators of equal precedence group to the left, so only a right operand needs them.
    if (precedence(tree[node.children[0]]) < precedence(node)) left = "(" + left + ")";
    if (precedence(tree[node.children[1]]) <= precedence(node)) right = "(" + right + ")";
    return left + node.symbol + right;
}

// ---- the exact formula

// The largest power of numbers computed exactly, a million binary digits of its numerator or
// denominator: (1/2)^(2^256) underflows the engine's doubles to 0 but would take 2^256 digits.
constexpr double POWER_DIGITS_LIMIT = 1e6;

// Whether `formula` holds no variable, only numbers and exact constants such as exp(1/2).
bool is_constant(const ex& formula) {
    return std::none_of(formula.preorder_begin(), formula.preorder_end(),
                        [](const ex& node) { return GiNaC::is_a<GiNaC::symbol>(node); });
}

// The sign of a constant that is no number, from its value: 1 or -1 where that is clearly away
// from 0, 0 where it is not, or complex.
int sign_of_constant(const ex& constant) {
    try {
        const ex value = constant.evalf();
        if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real()) return 0;
        const double number = GiNaC::ex_to<numeric>(value).to_double();
        if (std::fabs(number) < 1e-9) return 0;
        return number > 0 ? 1 : -1;
    } catch (const std::exception&) {
        return 0;
    }
}

bool is_nonnegative(const ex& e);

// Whether `e` is above 0 wherever it is defined, for every real value of its variables, by rules
// that cannot be wrong: positive numbers, exp, products and sums of such, and exp(u) >= 1 + u
// for a sum whose other terms alone are not.
bool is_positive(const ex& e) {
    if (GiNaC::is_a<numeric>(e)) {
        const numeric& number = GiNaC::ex_to<numeric>(e);
        return number.is_real() && number.is_positive();
    }
    if (GiNaC::is_the_function<GiNaC::exp_SERIAL>(e)) return true;
    if (GiNaC::is_a<GiNaC::mul>(e)) {
        for (std::size_t k = 0; k < e.nops(); ++k) {
            if (!is_positive(e.op(k))) return false;
        }
        return true;
    }
    if (!GiNaC::is_a<GiNaC::add>(e)) return false;
    bool positive = false;
    bool nonnegative = true;
    ex bound = 0;
    bool bounded = false;
    for (std::size_t k = 0; k < e.nops(); ++k) {
        const ex& term = e.op(k);
        positive = positive || is_positive(term);
        nonnegative = nonnegative && is_nonnegative(term);
        // c*exp(u) with c > 0 is at least c*(1 + u).
        const ex last = GiNaC::is_a<GiNaC::mul>(term) ? term.op(term.nops() - 1) : ex(1);
        const ex rest = GiNaC::is_a<GiNaC::mul>(term) ? term / last : term;
        if (GiNaC::is_the_function<GiNaC::exp_SERIAL>(rest) && is_positive(last)) {
            bound += last * (1 + rest.op(0));
            bounded = true;
        } else {
            bound += term;
        }
    }
    if (positive && nonnegative) return true;
    return bounded && is_positive(bound.expand());
}

// Whether `e` is 0 or above wherever it is defined: the positive ones, even powers, square roots
// and products and sums of such.
bool is_nonnegative(const ex& e) {
    if (is_positive(e)) return true;
    if (GiNaC::is_a<numeric>(e)) return GiNaC::ex_to<numeric>(e).is_zero();
    if (GiNaC::is_a<GiNaC::power>(e)) {
        if (e.op(1).is_equal(GiNaC::ex(1) / 2)) return true;
        return GiNaC::is_a<numeric>(e.op(1)) && GiNaC::ex_to<numeric>(e.op(1)).is_even();
    }
    if (GiNaC::is_a<GiNaC::mul>(e) || GiNaC::is_a<GiNaC::add>(e)) {
        for (std::size_t k = 0; k < e.nops(); ++k) {
            if (!is_nonnegative(e.op(k))) return false;
        }
        return true;
    }
    return false;
}

// Binary digits of a power of two numbers, as its size: |y| times those of x's larger part.
double power_digits(const numeric& x, const numeric& y) {
    const numeric larger = std::max(GiNaC::abs(x.numer()), x.denom());
    return std::fabs(y.to_double()) * static_cast<double>(larger.int_length());
}

// The operand as an exact number, when it is one.
std::optional<numeric> as_number(const ex& operand) {
    const ex reduced = reduced_formula(operand);
    if (GiNaC::is_a<numeric>(reduced)) return GiNaC::ex_to<numeric>(reduced);
    return std::nullopt;
}

// One node's value from its operands' values, or none where the engine fails for every a.
std::optional<ex> apply_exactly(char symbol, const ex& left, const ex& right) {
    check_exact_limits();
    const std::optional<numeric> x = as_number(left);
    const std::optional<numeric> y = as_number(right);
    // Numbers enter as numbers, so that GiNaC folds them.
    const ex l = x ? ex(*x) : left;
    const ex r = y ? ex(*y) : right;
    ex value;
    switch (symbol) {
        case '+':
            value = l + r;
            break;
        case '-':
            value = l - r;
            break;
        case '*':
            value = l * r;
            break;
        case '/':
            if (is_identically_zero(r)) return std::nullopt;
            value = l / r;
            break;
        case '%':
            value = remainder_function(l, r);
            break;
        case 'F':
            value = floor_function(l);
            break;
        case 'T':
            value = ceiling_function(l);
            break;
        case 'Q':
            if (x && x->is_negative()) return std::nullopt;
            // A constant such as log(1/2) below 0: GiNaC's root would be complex, and cos of it
            // real again.
            if (!x && is_constant(l) && sign_of_constant(l) < 0) return std::nullopt;
            value = GiNaC::sqrt(l);
            break;
        case 'L':
            if (x && !x->is_positive()) return std::nullopt;
            if (!x && is_constant(l) && sign_of_constant(l) < 0) return std::nullopt;
            value = GiNaC::log(l);
            break;
        case 'E':
            // Its value decides, not GiNaC, which keeps exp(710) as it stands.
            if (x && is_outside(std::exp(x->to_double()))) return std::nullopt;
            value = GiNaC::exp(l);
            break;
        case 'S':
            value = GiNaC::sin(l);
            break;
        case 'C':
            value = GiNaC::cos(l);
            break;
        case 'N':
            value = -l;
            break;
        case 'I':
            if (is_identically_zero(l)) return std::nullopt;
            value = 1 / l;
            break;
        case 'P':
            if (x && y) {
                if (x->is_zero() && y->is_negative()) return std::nullopt;
                if (x->is_negative() && !y->is_integer()) return std::nullopt;
                // Before GiNaC raises 2 to a million digit by digit.
                if (is_outside(std::pow(x->to_double(), y->to_double()))) return std::nullopt;
                // GiNaC leaves 0^0 undefined; the engine's power gives 1.
                if (x->is_zero() && y->is_zero()) return ex(1);
                if (!x->is_zero() && power_digits(*x, *y) > POWER_DIGITS_LIMIT)
                    throw BeyondExactLimits(
                        "a power of numbers of more than a million binary digits");
            } else if (x && x->is_zero()) {
                // 0^u is 0 where u > 0 and fails where u < 0; GiNaC keeps it as written, and
                // normal() then takes it for a division by 0.
                if (is_positive(r)) return ex(0);
                if (is_positive(-r)) return std::nullopt;
                throw BeyondExactLimits("0 to a power whose sign is not known");
            }
            value = GiNaC::pow(l, r);
            break;
        default:
            throw std::invalid_argument("no formula for function " + std::string(1, symbol));
    }
    if (const std::optional<numeric> number = as_number(value)) {
        if (!number->is_real() || GiNaC::abs(*number) > value_limit()) return std::nullopt;
    }
    return value;
}

struct NodeFormula {
    std::optional<ex> value;
    std::string fails_at;
};

// A constant as the number its shortest decimal spells: 0.1 reads 1/10, not the double nearest
// it, which the engine's value check allows for.
ex constant_formula(double value) {
    std::string text = shortest_text(value);
    // 1e-04 reads 1/10^4, as a target's 1e-4 does.
    long exponent = 0;
    if (const std::size_t e = text.find_first_of("eE"); e != std::string::npos) {
        exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
        text.erase(e);
    }
    const bool negative = text.front() == '-';
    std::string digits = text.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    std::size_t places = 0;
    if (point != std::string::npos) {
        places = digits.size() - point - 1;
        digits.erase(point, 1);
    }
    const numeric number = numeric(digits.c_str()) *
                           GiNaC::pow(numeric(10), numeric(exponent - static_cast<long>(places)));
    return negative ? -number : number;
}

// A terminal as a constant's number, or its variable's symbol or, at a point, value there.
ex terminal_formula(const Experiment& experiment, char symbol, const GiNaC::exmap& point) {
    for (const ExperimentConstant& constant : experiment.constants) {
        if (constant.symbol == symbol) return constant_formula(constant.value);
    }
    const ex variable = variable_symbol(symbol);
    return point.empty() ? variable : variable.subs(point);
}

NodeFormula node_formula(const Experiment& experiment, const GeneTree& tree, std::int32_t index,
                         const GiNaC::exmap& point = {}) {
    const TreeNode& node = tree[index];
    if (node.arity == 0) return {terminal_formula(experiment, node.symbol, point), {}};
    NodeFormula left = node_formula(experiment, tree, node.children[0], point);
    if (!left.value) return left;
    ex right_value = 0;
    if (node.arity == 2) {
        NodeFormula right = node_formula(experiment, tree, node.children[1], point);
        if (!right.value) return right;
        right_value = *right.value;
    }
    std::optional<ex> value;
    try {
        value = apply_exactly(node.symbol, *left.value, right_value);
    } catch (const std::domain_error&) {
        // GiNaC's own refusals (a pole, 0^-1) and those of the named functions.
    } catch (const std::overflow_error&) {
    }
    if (!value) return {std::nullopt, node_infix(tree, index)};
    return {value, {}};
}

// ---- the formula as text

// Power of the variables in one factor: x^n counts n, anything else 0; an n beyond an int sorts
// as 0 too. Only variables are symbols here.
int power_of_a(const ex& factor) {
    if (GiNaC::is_a<GiNaC::symbol>(factor)) return 1;
    if (!GiNaC::is_a<GiNaC::power>(factor) || !GiNaC::is_a<GiNaC::symbol>(factor.op(0)) ||
        !GiNaC::is_a<numeric>(factor.op(1)))
        return 0;
    const numeric& exponent = GiNaC::ex_to<numeric>(factor.op(1));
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
    const bool unit =
        GiNaC::is_a<GiNaC::symbol>(operand) || GiNaC::is_a<GiNaC::function>(operand) ||
        (GiNaC::is_a<numeric>(operand) && GiNaC::ex_to<numeric>(operand).is_nonneg_integer()) ||
        (GiNaC::is_a<GiNaC::power>(operand) && operand.op(1).is_equal(GiNaC::ex(1) / 2));
    return unit ? factor_text(operand) : "(" + formula_text(operand) + ")";
}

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
        if ((x.factor_count == 0) != (y.factor_count == 0)) return y.factor_count == 0;
        return x.factors < y.factors;
    });
    SumText result;
    for (const Term& term : terms) {
        const numeric magnitude = GiNaC::abs(term.coefficient);
        std::string text;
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
    const Term& only = terms.front();
    result.single_factor = result.terms == 1 && !only.coefficient.is_negative() &&
                           ((GiNaC::abs(only.coefficient) == 1 && only.factor_count == 1) ||
                            (only.factor_count == 0 && only.coefficient.is_integer()));
    return result;
}

// ---- reading the target

// "0.25" and "1e-3" as the fractions (25/100) and (1*10^(-3)): GiNaC would read binary floats.
std::string exact_decimals(std::string_view text) {
    static const std::regex decimal(R"((\d+\.\d*|\.\d+|\d+)([eE]([+-]?\d+))?)");
    std::string out;
    const std::string source(text);
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), decimal);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        const auto start = static_cast<std::size_t>(match.position(0));
        const bool in_name =
            start > 0 && (std::isalnum(static_cast<unsigned char>(source[start - 1])) != 0 ||
                          source[start - 1] == '_');
        std::string digits = match[1].str();
        const std::size_t point = digits.find('.');
        if (in_name || (point == std::string::npos && !match[2].matched)) continue;
        std::string fraction;
        if (point != std::string::npos) {
            const std::size_t places = digits.size() - point - 1;
            digits.erase(point, 1);
            fraction = (digits.empty() ? "0" : digits) + "/1" + std::string(places, '0');
        } else {
            fraction = digits;
        }
        if (match[2].matched) fraction += "*10^(" + match[3].str() + ")";
        out.append(source, copied, start - copied);
        out += "(" + fraction + ")";
        copied = start + static_cast<std::size_t>(match.length(0));
    }
    out.append(source, copied);
    return out;
}

// The largest exponent a target may hold; a listing's exact algebra stays quick below it.
constexpr long TARGET_EXPONENT_LIMIT = 1000;

// The target read once with its numbers as symbols, which GiNaC cannot compute with: read as
// numbers, "2^(10^10)" alone would take ten billion binary digits before any check could run.
// Every number it makes must then lie within the double range, every exponent within the limit.
// Throws std::invalid_argument naming the first that does not; a text GiNaC cannot read passes,
// for the reading proper to name its fault.
void refuse_huge_numbers(const std::string& text, std::string_view letters) {
    static const std::regex number(R"((\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    GiNaC::symtab names;
    for (const char letter : letters)
        names[std::string(1, letter)] = variable_symbol(letter);
    GiNaC::exmap values;
    std::string shape_text;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it) {
        const auto start = static_cast<std::size_t>(it->position(0));
        if (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) != 0 ||
                          text[start - 1] == '_'))
            continue;
        const double literal = std::strtod(it->str(0).c_str(), nullptr);
        if (!std::isfinite(literal) || is_outside(literal))
            throw std::invalid_argument("a number beyond the double range");
        const std::string name = "number_" + std::to_string(values.size());
        const GiNaC::symbol symbol(name);
        names[name] = symbol;
        values[symbol] = numeric(literal);
        shape_text.append(text, copied, start - copied).append(name);
        copied = start + static_cast<std::size_t>(it->length(0));
    }
    shape_text.append(text, copied);
    ex shape;
    try {
        GiNaC::parser reader(names, true);
        shape = reader(shape_text);
    } catch (const std::exception&) {
        return;
    }
    for (auto node = shape.preorder_begin(); node != shape.preorder_end(); ++node) {
        const auto size = [&values](const ex& constant) -> std::optional<double> {
            try {
                const ex value = constant.subs(values).evalf();
                if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
                    return std::numeric_limits<double>::quiet_NaN();  // refused once read
                return std::fabs(GiNaC::ex_to<numeric>(value).to_double());
            } catch (const GiNaC::pole_error&) {
                // A division by 0: the reading proper names it.
                return std::numeric_limits<double>::quiet_NaN();
            } catch (const std::exception&) {
                return std::nullopt;  // beyond what a double holds either way
            }
        };
        if (GiNaC::is_a<GiNaC::power>(*node) && !has_variable(node->op(1), letters)) {
            const std::optional<double> exponent = size(node->op(1));
            if (!exponent || *exponent > TARGET_EXPONENT_LIMIT)
                throw std::invalid_argument("an exponent beyond " +
                                            std::to_string(TARGET_EXPONENT_LIMIT));
        }
        if (!has_variable(*node, letters)) {
            const std::optional<double> magnitude = size(*node);
            // A power of a number other than 0 that comes out 0 went below the range.
            const bool underflow = magnitude && *magnitude == 0.0 &&
                                   GiNaC::is_a<GiNaC::power>(*node) &&
                                   size(node->op(0)).value_or(0.0) != 0.0;
            if (!magnitude || is_outside(*magnitude) || underflow ||
                (*magnitude != 0.0 && *magnitude < std::numeric_limits<double>::min()))
                throw std::invalid_argument("a number beyond the double range");
        }
    }
}

// The deepest nesting a target may have. GiNaC's reader descends once per level, and a text of
// thousands of parentheses, signs or calls would overflow the stack.
constexpr int TARGET_DEPTH_LIMIT = 65;

// Throws std::invalid_argument when `text` nests deeper than the limit: open parentheses, and
// signs in a row (-(-x) and - - x alike), counted together.
void refuse_deep_nesting(std::string_view text) {
    int parentheses = 0;
    int signs = 0;
    for (const char c : text) {
        if (c == '(' || c == '[') {
            ++parentheses;
        } else if (c == ')' || c == ']') {
            parentheses = std::max(0, parentheses - 1);
            signs = 0;
        } else if (c == '-' || c == '+') {
            ++signs;
        } else if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            signs = 0;
        }
        if (parentheses + signs > TARGET_DEPTH_LIMIT)
            throw std::invalid_argument("nested more than " + std::to_string(TARGET_DEPTH_LIMIT) +
                                        " deep");
    }
}

// GiNaC's reader says "GiNaC: parse error at line 0, column 0: unexpected token, got: "*"", then
// where in its own source; the part after the position is the news.
std::string reader_reason(const std::string& what) {
    std::string line = what.substr(0, what.find('\n'));
    if (const std::size_t column = line.find("column "); column != std::string::npos) {
        if (const std::size_t colon = line.find(": ", column); colon != std::string::npos)
            line.erase(0, colon + 2);
    }
    return line;
}

// ---- judging

// In the one variable `a`.
bool is_rational_function(const ex& formula, const GiNaC::symbol& a) {
    const Fraction parts = reduce(formula);
    for (const ex& part : {parts.numerator, parts.denominator}) {
        const ex polynomial = part.expand();
        if (!polynomial.is_polynomial(a)) return false;
        // Term by term: a^1000 has one coefficient, not a thousand.
        const bool sum = GiNaC::is_a<GiNaC::add>(polynomial);
        for (std::size_t t = 0; t < (sum ? polynomial.nops() : 1); ++t) {
            const ex term = sum ? polynomial.op(t) : polynomial;
            const ex c = term.coeff(a, term.degree(a));
            if (!GiNaC::is_a<numeric>(c) || !GiNaC::ex_to<numeric>(c).is_rational()) return false;
        }
    }
    return true;
}

struct Difference {
    std::vector<double> at;  // the variables' values
    std::string solution;
    std::string target;
};

// Magnitudes met on the way to a value, which bound what rounding can have moved it by.
struct Checked {
    double value = 0.0;
    double largest = 0.0;
};

// Folds one more operation into a value the engine's way; false where the engine would fail.
bool apply_checked(char function, double x, double y, Checked& into) {
    if (!apply_function(function, x, y, into.value)) return false;
    into.largest = std::max(into.largest, std::fabs(into.value));
    return true;
}

// A formula's value at `point` in doubles, each part as the engine's function for it, so that a
// power of a negative number is real where the engine's is; none where one fails, and for any
// part that is none of the engine's functions.
std::optional<Checked> formula_value(const ex& formula, const Point& point) {
    if (GiNaC::is_a<numeric>(formula)) {
        const numeric& number = GiNaC::ex_to<numeric>(formula);
        if (!number.is_real()) return std::nullopt;
        const double value = number.to_double();
        if (!std::isfinite(value) || is_outside(value)) return std::nullopt;
        return Checked{value, std::fabs(value)};
    }
    if (GiNaC::is_a<GiNaC::symbol>(formula)) {
        const std::optional<double> value = point.value_of(formula);
        if (!value) return std::nullopt;
        return Checked{*value, std::fabs(*value)};
    }
    std::vector<Checked> operands;
    for (std::size_t k = 0; k < formula.nops(); ++k) {
        const std::optional<Checked> operand = formula_value(formula.op(k), point);
        if (!operand) return std::nullopt;
        operands.push_back(*operand);
    }
    if (operands.empty()) return std::nullopt;
    Checked result = operands.front();
    for (const Checked& operand : operands)
        result.largest = std::max(result.largest, operand.largest);
    const auto fold = [&](char function) {
        for (std::size_t k = 1; k < operands.size(); ++k) {
            if (!apply_checked(function, result.value, operands[k].value, result)) return false;
        }
        return true;
    };
    bool defined = false;
    if (GiNaC::is_a<GiNaC::add>(formula)) {
        defined = fold('+');
    } else if (GiNaC::is_a<GiNaC::mul>(formula)) {
        defined = fold('*');
    } else if (GiNaC::is_a<GiNaC::power>(formula)) {
        defined = formula.op(1).is_equal(GiNaC::ex(1) / 2)
                      ? apply_checked('Q', result.value, 0.0, result)
                      : apply_checked('P', result.value, operands[1].value, result);
    } else if (GiNaC::is_a<GiNaC::function>(formula)) {
        static const std::vector<std::pair<std::string, char>> functions{
            {"exp", 'E'}, {"log", 'L'}, {"floor", 'F'}, {"ceil", 'T'},
            {"rem", '%'}, {"sin", 'S'}, {"cos", 'C'}};
        const std::string name = GiNaC::ex_to<GiNaC::function>(formula).get_name();
        for (const auto& [known, function] : functions) {
            if (name == known)
                defined = apply_checked(function, result.value,
                                        operands.size() > 1 ? operands[1].value : 0.0, result);
        }
    }
    if (!defined) return std::nullopt;
    return result;
}

// The value at `point` in doubles, where it is real and within the engine's limit. Where GiNaC
// finds a power of a negative number complex the engine's way decides, whose power is real where
// the exponent is whole.
std::optional<Checked> value_at(const ex& formula, const Point& point) {
    try {
        const ex value = formula.subs(point.substitution()).evalf();
        if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
            return formula_value(formula, point);
        const double number = GiNaC::ex_to<numeric>(value).to_double();
        if (std::isnan(number) || is_outside(number)) return std::nullopt;
        return Checked{number, std::fabs(number)};
    } catch (const std::exception&) {
        // A pole, 0^0, a named function's number out of its domain: undefined there.
        return std::nullopt;
    }
}

// Whole a from 1 up, then 0 and the negative ones, then fractions of either sign: halves, and
// k + 0.3 and k + 0.7, where floor(2*a) and the like part from 2*a. Square roots of squares part
// from a below 0, floor, ceil and rem from a between whole numbers. Few enough that a study's
// thousands of solutions take seconds.
std::vector<double> search_points() {
    constexpr int REACH = 16;
    std::vector<double> points;
    for (int k = 1; k <= REACH; ++k)
        points.push_back(k);
    for (int k = 0; k <= REACH; ++k)
        points.push_back(-k);
    for (const double fraction : {0.5, 0.3, 0.7}) {
        for (int k = 0; k < REACH; ++k) {
            points.push_back(k + fraction);
            points.push_back(-k - fraction);
        }
    }
    return points;
}

// The most points searched over several variables: the grid's cost grows as its size.
constexpr std::size_t GRID_POINTS = 500;

// Over several variables, a grid of each variable's values: the first of search_points() taken
// group by group in turn (whole a from 1, then from 0 down, then the fractions), as many as keep
// the grid within GRID_POINTS; the last variable varies fastest.
std::vector<Point> search_grid(std::string_view letters) {
    static const std::vector<double> line = search_points();
    if (letters.size() == 1) {
        std::vector<Point> points;
        points.reserve(line.size());
        for (const double value : line)
            points.push_back({letters, {value}});
        return points;
    }
    const auto per_variable = static_cast<std::size_t>(std::floor(
        std::pow(static_cast<double>(GRID_POINTS), 1.0 / static_cast<double>(letters.size()))));
    // search_points() holds 16 positive whole numbers, 17 from 0 down, then 16 of each fraction.
    const std::vector<std::pair<std::size_t, std::size_t>> groups{
        {0, 16}, {16, 33}, {33, 65}, {65, 97}, {97, line.size()}};
    std::vector<double> values;
    for (std::size_t k = 0; values.size() < per_variable; ++k) {
        for (const auto& [first, end] : groups) {
            if (first + k < end && values.size() < per_variable) values.push_back(line[first + k]);
        }
    }
    std::vector<Point> points;
    std::vector<std::size_t> at(letters.size(), 0);
    while (true) {
        Point point{letters, {}};
        for (const std::size_t k : at)
            point.values.push_back(values[k]);
        points.push_back(std::move(point));
        std::size_t v = letters.size();
        while (v > 0 && ++at[v - 1] == values.size())
            at[--v] = 0;
        if (v == 0) return points;
    }
}

struct CaseMiss {
    std::size_t index = 0;
    std::optional<double> value;  // none where the chromosome fails
};

// The first case the chromosome does not score in full, evaluated and scored by the engine's own
// functions; none when it scores them all. The running total falls short of 100 per case for
// good once it does, so the first short prefix is found by halving.
std::optional<CaseMiss> first_missed_case(const Experiment& experiment,
                                          std::string_view chromosome) {
    const std::vector<SymbolCode> codes = general_codes(experiment, chromosome);
    struct Scored {
        bool full = false;
        bool failed = false;
        double last = 0.0;
    };
    const auto score_first = [&](std::size_t count) {
        Experiment prefix = experiment;
        prefix.cases.resize(count);
        GeneralEvaluator evaluate(prefix, false);
        std::array<char, 1> flag{};
        std::vector<double> outputs(count);
        evaluate(codes, flag, outputs);
        std::array<std::int32_t, 1> fitness{};
        std::array<double, 1> relative{};
        GeneralStatistics statistics;
        compute_general_fitness(prefix, flag, outputs, fitness, relative, statistics);
        return Scored{fitness[0] == prefix.max_fitness(), flag[0] == STATUS_FAILED, outputs.back()};
    };
    if (score_first(experiment.cases.size()).full) return std::nullopt;
    std::size_t low = 1;
    std::size_t high = experiment.cases.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (score_first(middle).full)
            low = middle + 1;
        else
            high = middle;
    }
    const Scored short_one = score_first(low);
    CaseMiss miss{low - 1, std::nullopt};
    if (!short_one.failed) miss.value = short_one.last;
    return miss;
}

// ---- checking a formula against the engine

// Each terminal's value at one case, by its symbol.
using TerminalValues = std::array<double, 256>;

TerminalValues terminal_values(const Experiment& experiment, const ExperimentCase& c) {
    TerminalValues values{};
    for (std::size_t v = 0; v < experiment.variables.size(); ++v)
        values[static_cast<unsigned char>(experiment.variables[v])] = c.value(v);
    for (const ExperimentConstant& constant : experiment.constants)
        values[static_cast<unsigned char>(constant.symbol)] = constant.value;
    return values;
}

// A gene's value at one case node by node, as the engine computes it; none where a node fails.
std::optional<Checked> gene_value(const GeneTree& tree, std::int32_t index,
                                  const TerminalValues& terminals) {
    const TreeNode& node = tree[index];
    if (node.arity == 0) {
        const double value = terminals[static_cast<unsigned char>(node.symbol)];
        return Checked{value, std::fabs(value)};
    }
    const std::optional<Checked> left = gene_value(tree, node.children[0], terminals);
    if (!left) return std::nullopt;
    Checked right{0.0, 0.0};
    if (node.arity == 2) {
        const std::optional<Checked> value = gene_value(tree, node.children[1], terminals);
        if (!value) return std::nullopt;
        right = *value;
    }
    Checked result{0.0, std::max(left->largest, right.largest)};
    if (!apply_checked(node.symbol, left->value, right.value, result)) return std::nullopt;
    return result;
}

// The engine's value of the chromosome at every case; none for a chromosome that fails at one.
std::optional<std::vector<double>> engine_values(const Experiment& experiment,
                                                 std::string_view chromosome) {
    const std::vector<SymbolCode> codes = general_codes(experiment, chromosome);
    GeneralEvaluator evaluate(experiment, false);
    std::array<char, 1> flag{};
    std::vector<double> outputs(experiment.cases.size());
    evaluate(codes, flag, outputs);
    if (flag[0] == STATUS_FAILED) return std::nullopt;
    return outputs;
}

// ---- witnesses: points where the chromosome and the target differ

// The chromosome and its target, as the search for a difference needs them.
struct Judged {
    const Experiment& experiment;
    std::vector<GeneTree> trees;
    const ex& target;
};

// The chromosome's value at `point` as the engine computes it, in doubles, genes joined by +.
std::optional<Checked> chromosome_value(const Judged& judged, const Point& point) {
    TerminalValues terminals{};
    for (std::size_t v = 0; v < point.letters.size(); ++v)
        terminals[static_cast<unsigned char>(point.letters[v])] = point.values[v];
    for (const ExperimentConstant& constant : judged.experiment.constants)
        terminals[static_cast<unsigned char>(constant.symbol)] = constant.value;
    std::optional<Checked> sum;
    for (const GeneTree& tree : judged.trees) {
        const std::optional<Checked> gene = gene_value(tree, 0, terminals);
        if (!gene) return std::nullopt;
        if (!sum) {
            sum = gene;
            continue;
        }
        Checked joined{0.0, std::max(sum->largest, gene->largest)};
        if (!apply_checked('+', sum->value, gene->value, joined)) return std::nullopt;
        sum = joined;
    }
    return sum;
}

// The chromosome's exact value at `point`, node by node with the engine's domain (a logarithm
// of a number not above 0 fails, and so on); none where a node fails or the value is not real.
std::optional<ex> exact_chromosome_value(const Judged& judged, const Point& point) {
    const GiNaC::exmap at = point.exact_substitution();
    ex sum = 0;
    for (const GeneTree& tree : judged.trees) {
        const NodeFormula gene = node_formula(judged.experiment, tree, 0, at);
        if (!gene.value) return std::nullopt;
        sum += *gene.value;
    }
    return sum;
}

bool is_rounding(const ex& node) {
    return is_ex_the_function(node, floor_function) || is_ex_the_function(node, ceiling_function) ||
           is_ex_the_function(node, remainder_function);
}

// GiNaC's precision for the time of a confirmation.
class Precision {
  public:
    explicit Precision(long digits) : saved_(GiNaC::Digits) { GiNaC::Digits = digits; }
    ~Precision() { GiNaC::Digits = saved_; }
    Precision(const Precision&) = delete;
    Precision& operator=(const Precision&) = delete;

  private:
    long saved_;
};

// The digits of a confirmation, and the part of the largest value a difference must pass there.
constexpr long CONFIRMING_DIGITS = 50;
constexpr double CONFIRMED_GAP = 1e-30;

// Whether two exact values at a point differ: their difference a rational number other than 0,
// or a constant whose value at CONFIRMING_DIGITS digits is clearly away from 0. A floor, ceil or
// rem GiNaC left standing (of a constant too near a whole number to tell) decides nothing.
bool differ_exactly(const ex& mine, const ex& theirs) {
    const ex gap = mine - theirs;
    if (is_rational_number(gap)) return !gap.is_zero();
    for (const ex& side : {mine, theirs}) {
        if (std::any_of(side.preorder_begin(), side.preorder_end(), is_rounding)) return false;
    }
    try {
        const Precision precision(CONFIRMING_DIGITS);
        double largest = 1.0;
        for (const ex& side : {mine, theirs}) {
            const ex value = side.evalf();
            if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
                return false;
            largest = std::max(largest, std::fabs(GiNaC::ex_to<numeric>(value).to_double()));
        }
        const ex value = gap.evalf();
        if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real()) return false;
        return std::fabs(GiNaC::ex_to<numeric>(value).to_double()) > CONFIRMED_GAP * largest;
    } catch (const std::domain_error&) {
        return false;
    }
}

// The target's exact value at `point`; none where it is undefined or not real.
std::optional<ex> exact_target_value(const ex& target, const Point& point) {
    try {
        const ex value = target.subs(point.exact_substitution());
        const ex number = value.evalf();
        if (!GiNaC::is_a<numeric>(number) || !GiNaC::ex_to<numeric>(number).is_real())
            return std::nullopt;
        return value;
    } catch (const std::domain_error&) {
        return std::nullopt;  // a pole
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// An exact value as the double nearest it.
std::string double_text(const ex& value) {
    const Precision precision(CONFIRMING_DIGITS);
    return shortest_text(GiNaC::ex_to<numeric>(value.evalf()).to_double());
}

// Rational functions, exactly: N/D and n/d differ where N d - n D does not vanish, a polynomial
// with finitely many roots, and the chromosome and the target are undefined at finitely many
// whole a, so the search from a = 1 ends.
std::optional<Difference> rational_difference(const Judged& judged, const ex& formula,
                                              const GiNaC::symbol& a) {
    const ex mine = GiNaC::normal(formula).numer_denom();  // rational: no power to lose
    const ex theirs = GiNaC::normal(judged.target).numer_denom();
    const ex gap = (mine.op(0) * theirs.op(1) - theirs.op(0) * mine.op(1)).expand();
    for (long k = 1;; ++k) {
        check_exact_limits();
        if (gap.subs(a == k).is_zero()) continue;
        const ex denominator = theirs.op(1).subs(a == k);
        const Point point{judged.experiment.variables, {static_cast<double>(k)}};
        if (denominator.is_zero() || !exact_chromosome_value(judged, point)) continue;
        const auto value_at = [k, &a](const ex& parts) {
            return numeric_text(parts.op(0).subs(a == k) / parts.op(1).subs(a == k));
        };
        return Difference{{static_cast<double>(k)}, value_at(mine), value_at(theirs)};
    }
}

// Formulas beyond rational functions, over the grid: the first point where the chromosome as the
// engine computes it and the target are both defined and differ, first beyond rounding in doubles
// and then in exact arithmetic. sqrt(a^2) + a is a + sqrt(a) wherever the latter is defined, which
// a difference of domains would hide; exp(-exp(-49)) is 1 in doubles and below 1 exactly.
std::optional<Difference> numeric_difference(const Judged& judged) {
    for (const Point& point : search_grid(judged.experiment.variables)) {
        check_exact_limits();
        const std::optional<Checked> mine = chromosome_value(judged, point);
        if (!mine) continue;
        const std::optional<Checked> theirs = value_at(judged.target, point);
        if (!theirs) continue;
        const double scale = std::max({1.0, mine->largest, theirs->largest});
        if (std::fabs(mine->value - theirs->value) <= 1e-9 * scale) continue;
        const std::optional<ex> exact_mine = exact_chromosome_value(judged, point);
        const std::optional<ex> exact_theirs = exact_target_value(judged.target, point);
        if (!exact_mine || !exact_theirs || !differ_exactly(*exact_mine, *exact_theirs)) continue;
        return Difference{point.values, double_text(*exact_mine), double_text(*exact_theirs)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> engine_disagreement(const Experiment& experiment,
                                               std::string_view chromosome, const ex& formula) {
    const std::vector<GeneTree> trees = experiment_trees(experiment, chromosome);
    const std::optional<std::vector<double>> engine = engine_values(experiment, chromosome);
    if (!engine) return "the engine fails at a case";
    for (std::size_t k = 0; k < experiment.cases.size(); ++k) {
        const ExperimentCase& c = experiment.cases[k];
        const Point point = case_point(experiment, c);
        const TerminalValues terminals = terminal_values(experiment, c);
        const double truth = (*engine)[k];
        double largest = std::fabs(truth);
        for (const GeneTree& tree : trees) {
            if (const std::optional<Checked> gene = gene_value(tree, 0, terminals))
                largest = std::max(largest, gene->largest);
        }
        const std::optional<Checked> mine = formula_value(formula, point);
        if (mine) {
            const double scale = std::max({1.0, largest, mine->largest});
            if (std::fabs(mine->value - truth) <= 1e-9 * scale) continue;
        }
        return (mine ? shortest_text(mine->value) : std::string("undefined")) + " at " +
               point.text() + " where the engine gives " + shortest_text(truth);
    }
    return std::nullopt;
}

std::string expressed_infix(const Experiment& experiment, std::string_view chromosome) {
    std::string text;
    for (const GeneTree& tree : experiment_trees(experiment, chromosome)) {
        if (!text.empty()) text += " + ";
        text += node_infix(tree, 0);
    }
    return text;
}

ExperimentFormula experiment_formula(const Experiment& experiment, std::string_view chromosome) {
    ex sum = 0;
    for (const GeneTree& tree : experiment_trees(experiment, chromosome)) {
        NodeFormula gene = node_formula(experiment, tree, 0);
        if (!gene.value) return {std::nullopt, gene.fails_at};
        sum += *gene.value;
    }
    return {sum, {}};
}

std::string formula_text(const ex& formula) {
    const Fraction parts = reduce(formula);
    ex numerator = parts.numerator.expand();
    ex denominator = parts.denominator.expand();
    if (sum_text(denominator).leading_negative) {
        numerator = (-numerator).expand();
        denominator = (-denominator).expand();
    }
    const SumText top = sum_text(numerator);
    if (denominator.is_equal(ex(1))) return top.text;
    const SumText bottom = sum_text(denominator);
    return (top.terms > 1 ? "(" + top.text + ")" : top.text) + "/" +
           (bottom.single_factor ? bottom.text : "(" + bottom.text + ")");
}

const GiNaC::symbol& variable_symbol(char letter) {
    if (letter == 'a') return formula_variable();
    static std::mutex guard;
    static std::map<char, GiNaC::symbol> symbols;
    const std::lock_guard<std::mutex> lock(guard);
    // A map's elements stay where they are, so the reference outlives the lock.
    return symbols.try_emplace(letter, std::string(1, letter)).first->second;
}

bool is_identity(const ex& formula, const ex& target) {
    return is_identically_zero(formula - target);
}

GiNaC::ex parse_target(std::string_view text, std::string_view variables) {
    ex target;
    refuse_deep_nesting(text);
    refuse_huge_numbers(std::string(text), variables);
    try {
        GiNaC::symtab names;
        for (const char letter : variables)
            names[std::string(1, letter)] = variable_symbol(letter);
        GiNaC::parser reader(names, true);
        target = reader(exact_decimals(text));
    } catch (const GiNaC::parse_error& error) {
        throw std::invalid_argument(reader_reason(error.what()));
    } catch (const std::invalid_argument& error) {
        const std::string what = error.what();
        // GiNaC reads a^b^c as one power of three operands, and says so in its own words.
        if (what.find("power should have exactly 2 operands") != std::string::npos)
            throw std::invalid_argument("a^b^c needs parentheses: (a^b)^c or a^(b^c)");
        // An unknown name: "find_or_insert_symbol: symbol "b" not found".
        const std::size_t name = what.find("symbol ");
        std::string known =
            variables.size() == 1 ? "; the one variable is " : "; the variables are ";
        for (std::size_t v = 0; v < variables.size(); ++v)
            known += (v == 0 ? "" : ", ") + std::string(1, variables[v]);
        throw std::invalid_argument(name == std::string::npos ? what : what.substr(name) + known);
    } catch (const std::domain_error&) {
        throw std::invalid_argument("divides by zero");
    } catch (const std::exception& error) {
        // CLN's own, a number it cannot hold, and the like.
        throw std::invalid_argument(error.what());
    }
    if (target.has(GiNaC::I)) throw std::invalid_argument("not a real formula");
    return target;
}

std::optional<std::string> target_misses_cases(const Experiment& experiment, const ex& target) {
    const std::size_t count = experiment.cases.size();
    for (std::size_t k = 0; k < count; ++k) {
        const ExperimentCase& c = experiment.cases[k];
        const Point point = case_point(experiment, c);
        const std::optional<Checked> value = value_at(target, point);
        if (value && std::fabs(value->value - c.target) <=
                         1e-9 * std::max({1.0, value->largest, std::fabs(c.target)}))
            continue;
        // By number too: several cases may share an a.
        return "case " + std::to_string(k + 1) + " of " + std::to_string(count) + ", " +
               point.text() + ": the target " +
               (value ? "gives " + shortest_text(value->value)
                      : std::string("is undefined there")) +
               " and the case says " + shortest_text(c.target);
    }
    return std::nullopt;
}

namespace {

// The point by its variables, where they are other than a alone.
void set_variables(const Experiment& experiment, const std::vector<double>& values,
                   SolutionFormula& result) {
    if (experiment.variables == "a") return;
    for (std::size_t v = 0; v < values.size(); ++v)
        result.differs_at_variables.emplace_back(experiment.variables[v], values[v]);
}

}  // namespace

namespace {

// A solution that hits every case but whose formula passes what exact arithmetic may spend.
void beyond_limits(const Experiment& experiment, std::string_view chromosome, bool has_target,
                   const std::string& reason, SolutionFormula& result) {
    result.simplified = "not simplified: beyond the bounds of exact arithmetic (" + reason + ")";
    result.verdict = has_target ? Verdict::Undecided : Verdict::OnTheCases;
    if (const std::optional<CaseMiss> miss = first_missed_case(experiment, chromosome)) {
        const ExperimentCase& missed = experiment.cases[miss->index];
        result.verdict = Verdict::NotOnTheCases;
        result.differs_at_point = missed.a;
        set_variables(experiment, case_point(experiment, missed).values, result);
        result.solution_value = miss->value ? shortest_text(*miss->value) : "undefined";
        result.target_value = shortest_text(missed.target);
    }
}

SolutionFormula judge_solution(const Experiment& experiment, std::string_view chromosome,
                               const std::optional<ex>& target) {
    SolutionFormula result;
    result.infix = expressed_infix(experiment, chromosome);
    const ExperimentFormula built = experiment_formula(experiment, chromosome);
    if (!built.formula) {
        result.simplified = "undefined: fails for every a at " + built.fails_at;
        return result;
    }
    try {
        result.simplified = formula_text(*built.formula);
    } catch (const std::domain_error&) {
        // normal() meeting a division by something identically 0 that no node saw.
        result.simplified = "undefined: divides by an expression that is identically 0";
        return result;
    }
    if (const std::optional<CaseMiss> miss = first_missed_case(experiment, chromosome)) {
        const ExperimentCase& missed = experiment.cases[miss->index];
        result.verdict = Verdict::NotOnTheCases;
        result.differs_at_point = missed.a;
        set_variables(experiment, case_point(experiment, missed).values, result);
        result.solution_value = miss->value ? shortest_text(*miss->value) : "undefined";
        result.target_value = shortest_text(missed.target);
        return result;
    }
    // Every verdict against the target rests on GiNaC's reductions, so they must first give the
    // engine's values on the cases, and the formula as built too.
    std::vector<ex> checked{*built.formula, reduced_formula(*built.formula)};
    try {
        // The text as printed, read back: the printing has reductions of its own.
        checked.push_back(parse_target(result.simplified, experiment.variables));
    } catch (const std::invalid_argument&) {
        // Beyond what a target may hold; the formula itself is checked all the same.
    }
    for (const ex& formula : checked) {
        if (const auto disagreement = engine_disagreement(experiment, chromosome, formula)) {
            result.simplified += " (" + *disagreement + ")";
            result.verdict = target ? Verdict::Unverified : Verdict::OnTheCases;
            return result;
        }
    }
    if (!target) {
        result.verdict = Verdict::OnTheCases;
        return result;
    }
    const Judged judged{experiment, experiment_trees(experiment, chromosome), *target};
    std::optional<Difference> difference;
    const std::string_view letters = experiment.variables;
    // The search from 1 ends for rational functions of one variable only: x - y has roots at
    // every x = y.
    const bool one_variable = letters.size() == 1;
    if (is_identity(*built.formula, *target)) {
        // Only if no point shows a difference: an identity that numbers deny is no identity.
        difference = numeric_difference(judged);
        if (!difference) {
            result.verdict = Verdict::Exact;
            return result;
        }
    } else if (one_variable && is_rational_function(*built.formula, variable_symbol(letters[0])) &&
               is_rational_function(*target, variable_symbol(letters[0]))) {
        difference = rational_difference(judged, *built.formula, variable_symbol(letters[0]));
    } else {
        difference = numeric_difference(judged);
    }
    if (!difference) {
        result.verdict = Verdict::Undecided;
        return result;
    }
    result.verdict = Verdict::OnlyOnTheCases;
    result.differs_at_point = difference->at.front();
    set_variables(experiment, difference->at, result);
    result.solution_value = difference->solution;
    result.target_value = difference->target;
    return result;
}

}  // namespace

SolutionFormula analyse_solution(const Experiment& experiment, std::string_view chromosome,
                                 const std::optional<ex>& target, const std::atomic<bool>* stop) {
    ExactLimits limits;
    limits.stop = stop;
    const ExactLimitScope scope(limits);
    try {
        return judge_solution(experiment, chromosome, target);
    } catch (const BeyondExactLimits& beyond) {
        SolutionFormula result;
        result.infix = expressed_infix(experiment, chromosome);
        beyond_limits(experiment, chromosome, target.has_value(), beyond.what(), result);
        return result;
    }
}

}  // namespace gep
