// Exact formulas as the listing prints them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "solutions/experiment_formula.hpp"

namespace gep {
namespace {

// For rational functions the general printing is the classic one.
TEST(FormulaText, WritesRationalFunctionsAsTheClassicListingAndTheRestInTheSameStyle) {
    // Each rational case must print exactly as rational_function_text prints it, so the general
    // printer and the classic one agree on polynomials, constants, negative fractions, pure
    // reciprocals and quotients with a pole.
    const GiNaC::symbol& a = formula_variable();
    for (const GiNaC::ex& rational : {target_polynomial(), (5 * a * a + 1) / a, (10 * a + 1) / 2,
                                      6 * a - a * a, a / (1 - a), GiNaC::ex(0), GiNaC::ex(-3) / 4,
                                      1 / (a * a), (a + 1) / (2 * a), GiNaC::ex(3) / (a * a - 1)}) {
        SCOPED_TRACE(rational);
        EXPECT_EQ(formula_text(rational), rational_function_text(rational));
    }
    // Formulas with sqrt, exp, log or a^a have no classic printer to compare against, so their
    // text is fixed by hand; the last row expects the square of sqrt(a) + 1 printed expanded.
    const struct {
        GiNaC::ex formula;
        std::string text;
    } others[] = {
        {GiNaC::sqrt(a) + a * a, "a^2 + sqrt(a)"},
        {GiNaC::exp(a) * 3 / 2, "3*exp(a)/2"},  // the denominator taken out, as for (10*a + 1)/2
        {1 / GiNaC::sqrt(a), "1/sqrt(a)"},
        {(a + 1) / GiNaC::log(a), "(a + 1)/log(a)"},
        {GiNaC::pow(a, a) - GiNaC::log(2 * a), "a^a - log(2*a)"},
        {GiNaC::pow(GiNaC::sqrt(a) + 1, 2), "a + 2*sqrt(a) + 1"},
    };
    // Each text is compared whole, so spacing around + and - and the order of terms are part of
    // what is checked.
    for (const auto& c : others) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formula_text(c.formula), c.text);
    }
}

}  // namespace
}  // namespace gep
