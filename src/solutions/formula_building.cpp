#include "solutions/formula_building.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "solutions/exact_limits.hpp"
#include "solutions/exact_reduction.hpp"
#include "solutions/experiment_formula.hpp"
#include "solutions/named_functions.hpp"
#include "solutions/point_values.hpp"

namespace gep {
namespace exact_formula {
namespace {

int precedence(const TreeNode& node) {
    if (node.arity != 2 || node.symbol == 'P') return 3;
    return node.symbol == '+' || node.symbol == '-' ? 1 : 2;
}

}  // namespace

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

namespace {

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

}  // namespace

NodeFormula node_formula(const Experiment& experiment, const GeneTree& tree, std::int32_t index,
                         const GiNaC::exmap& point) {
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

}  // namespace exact_formula

using namespace exact_formula;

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

const GiNaC::symbol& variable_symbol(char letter) {
    if (letter == 'a') return formula_variable();
    static std::mutex guard;
    static std::map<char, GiNaC::symbol> symbols;
    const std::lock_guard<std::mutex> lock(guard);
    // A map's elements stay where they are, so the reference outlives the lock.
    return symbols.try_emplace(letter, std::string(1, letter)).first->second;
}

}  // namespace gep
