// Exact formulas reduced: numerator and denominator in lowest terms, and whether a formula is
// identically 0 by exact algebra and the real rules of sin, cos, exp and log.
#pragma once

#include <ginac/ginac.h>

#include <optional>
#include <utility>
#include <vector>

namespace gep::exact_formula {

using GiNaC::ex;
using GiNaC::numeric;

bool is_rational_number(const ex& x);

struct Fraction {
    ex numerator;
    ex denominator;
};

// Throws BeyondExactLimits where reducing `formula` would expand a numerator or denominator past
// 100000 terms.
void refuse_large_expansion(const ex& formula);

// `formula` as numerator and denominator in lowest terms, as normal() would give them, nested
// powers whose exponent is no rational number kept whole.
Fraction reduce(const ex& formula);

ex reduced_formula(const ex& formula);

// A term of an expanded sum as its rational coefficient and the rest; none for a float one.
std::optional<std::pair<numeric, ex>> split_term(const ex& term);

std::vector<ex> sum_terms(const ex& sum);

// Whether `formula` is 0 wherever it is defined: exact algebra, sin and cos through
// exponentials, then the rules of exp and log over the real numbers. False may mean undecided.
bool is_identically_zero(const ex& formula);

}  // namespace gep::exact_formula
