#include "solutions/named_functions.hpp"

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "evaluation/evaluation.hpp"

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

}  // namespace gep
