#include "solutions/exact_reduction.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>

#include "solutions/exact_limits.hpp"

namespace gep::exact_formula {

bool is_rational_number(const ex& x) {
    return GiNaC::is_a<numeric>(x) && GiNaC::ex_to<numeric>(x).is_rational();
}

namespace {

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

}  // namespace

// `formula` as numerator and denominator in lowest terms, as normal() would give them.
namespace {

// The most terms an expanded numerator or denominator may have: (x+y+z+1)^500 would take 22
// million, and gigabytes of GiNaC's own memory, which no bound on numbers sees.
constexpr double EXPANSION_LIMIT = 1e5;

// Terms of a numerator and denominator, as normal() and expand() would make them, at most.
struct Size {
    double numerator = 1.0;
    double denominator = 1.0;
};

// Terms of a sum of n terms to the power k, expanded: C(n + k - 1, k).
double power_terms(double n, double k) {
    if (n <= 1.0) return 1.0;
    return std::exp(std::lgamma(n + k) - std::lgamma(k + 1.0) - std::lgamma(n));
}

Size expanded_size(const ex& e) {
    if (GiNaC::is_a<GiNaC::add>(e) || GiNaC::is_a<GiNaC::mul>(e)) {
        const bool sum = GiNaC::is_a<GiNaC::add>(e);
        std::vector<Size> parts;
        for (std::size_t k = 0; k < e.nops(); ++k)
            parts.push_back(expanded_size(e.op(k)));
        Size size{sum ? 0.0 : 1.0, 1.0};
        for (const Size& part : parts)
            size.denominator = std::min(size.denominator * part.denominator, 1e300);
        for (const Size& part : parts) {
            // Over the common denominator each numerator takes the other denominators along.
            size.numerator = sum ? std::min(size.numerator + part.numerator * (size.denominator /
                                                                               part.denominator),
                                            1e300)
                                 : std::min(size.numerator * part.numerator, 1e300);
        }
        return size;
    }
    if (GiNaC::is_a<GiNaC::power>(e) && GiNaC::is_a<numeric>(e.op(1)) &&
        GiNaC::ex_to<numeric>(e.op(1)).is_integer()) {
        const Size base = expanded_size(e.op(0));
        const double k = std::fabs(GiNaC::ex_to<numeric>(e.op(1)).to_double());
        const Size raised{std::min(power_terms(base.numerator, k), 1e300),
                          std::min(power_terms(base.denominator, k), 1e300)};
        return GiNaC::ex_to<numeric>(e.op(1)).is_negative()
                   ? Size{raised.denominator, raised.numerator}
                   : raised;
    }
    // Anything else is one term; its operands are reduced on their own.
    for (std::size_t k = 0; k < e.nops(); ++k)
        refuse_large_expansion(e.op(k));
    return {};
}

}  // namespace

void refuse_large_expansion(const ex& formula) {
    const Size size = expanded_size(formula);
    if (std::max(size.numerator, size.denominator) > EXPANSION_LIMIT)
        throw BeyondExactLimits("an expansion of more than 100000 terms");
}

Fraction reduce(const ex& formula) {
    refuse_large_expansion(formula);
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

namespace {

bool is_sine_or_cosine(const ex& e) {
    return GiNaC::is_the_function<GiNaC::sin_SERIAL>(e) ||
           GiNaC::is_the_function<GiNaC::cos_SERIAL>(e);
}

// The unknowns that stand for exp(m/L) (or exp(i*m/L)) for the parts m of the arguments of the
// functions `chosen` picks in a formula, L the common denominator of m's rational multiples
// there: a term c*m of such an argument is then the unknown's power c*L.
class ExponentUnknowns {
  public:
    template <typename Chosen>
    ExponentUnknowns(const ex& formula, Chosen chosen) {
        for (auto node = formula.preorder_begin(); node != formula.preorder_end(); ++node) {
            if (!chosen(*node)) continue;
            for (const ex& term : sum_terms(node->op(0).expand())) {
                const auto split = split_term(term);
                if (!split) continue;
                numeric& common =
                    denominators_.try_emplace(split->second, numeric(1)).first->second;
                common = GiNaC::lcm(common, split->first.denom());
            }
        }
    }
    // The term as a power of its part's unknown; nothing for a term with no exact part.
    std::optional<ex> power(const ex& term) {
        const auto split = split_term(term);
        if (!split) return std::nullopt;
        const auto common = denominators_.find(split->second);
        if (common == denominators_.end()) return std::nullopt;
        auto unknown = unknowns_.find(split->second);
        if (unknown == unknowns_.end())
            unknown = unknowns_.emplace(split->second, GiNaC::symbol()).first;
        return GiNaC::pow(unknown->second, split->first * common->second);
    }

  private:
    std::map<ex, numeric, GiNaC::ex_is_less> denominators_;
    std::map<ex, GiNaC::symbol, GiNaC::ex_is_less> unknowns_;
};

// sin(u) and cos(u) as (P - 1/P)/2i and (P + 1/P)/2 with P = exp(iu), so that normal() sees the
// identities of sine and cosine. The argument u, expanded, is a sum of rational multiples c*m of
// parts m; exp(i*m/L) becomes an unknown E_m, L the common denominator of m's multiples, and P
// the product of the E_m^(c*L). Unknowns stand for things that may be related (exp(i*x) and
// exp(i*sin(x))), so an identity may go unseen, but none is made up.
class TrigAsExponentials : public GiNaC::map_function {
  public:
    explicit TrigAsExponentials(const ex& formula)
        : unknowns_(formula, [](const ex& e) { return is_sine_or_cosine(e); }) {}
    ex operator()(const ex& e) override {
        if (!is_sine_or_cosine(e)) return e.map(*this);
        ex exponential = 1;
        for (const ex& term : sum_terms(e.op(0).expand())) {
            const auto power = unknowns_.power(term);
            if (!power) return e;  // a float in the argument: no exact form
            exponential *= *power;
        }
        if (GiNaC::is_the_function<GiNaC::sin_SERIAL>(e))
            return (exponential - 1 / exponential) / (2 * GiNaC::I);
        return (exponential + 1 / exponential) / 2;
    }

  private:
    ExponentUnknowns unknowns_;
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
    explicit ExpProducts(const ex& formula)
        : unknowns_(formula,
                    [](const ex& e) { return GiNaC::is_the_function<GiNaC::exp_SERIAL>(e); }) {}
    ex operator()(const ex& e) override {
        if (!GiNaC::is_the_function<GiNaC::exp_SERIAL>(e)) return e.map(*this);
        ex product = 1;
        for (const ex& term : sum_terms(e.op(0).expand())) {
            const auto power = unknowns_.power(term);
            product *= power ? *power : GiNaC::exp(term.map(*this));
        }
        return product;
    }

  private:
    ExponentUnknowns unknowns_;
};

bool is_zero_as_written(const ex& formula) {
    if (has_sine_or_cosine(formula)) {
        TrigAsExponentials exponentials(formula);
        if (reduce(exponentials(formula)).numerator.is_zero()) return true;
    }
    return reduce(formula).numerator.is_zero();
}

}  // namespace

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

}  // namespace gep::exact_formula
