// Targets read as exact formulas in the experiment's variables.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "solutions/exact_limits.hpp"
#include "solutions/experiment_formula.hpp"

namespace gep {
namespace {

TEST(ParseTarget, ReadsFormulasInAExactlyAndNamesWhatIsWrong) {
    const GiNaC::symbol& a = formula_variable();
    const struct {
        const char* text;
        GiNaC::ex formula;
    } formulas[] = {
        {"5*a^4+4*a^3+3*a^2+2*a+1", target_polynomial()},
        {"a+sqrt(a)", a + GiNaC::sqrt(a)},
        {"0.25*a + 1.5e1", a / 4 + 15},  // decimals as the fractions they spell
        {"a*1E-3", a / 1000},
        {"-.5", GiNaC::ex(-1) / 2},
    };
    for (const auto& c : formulas) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(GiNaC::normal(parse_target(c.text) - c.formula).is_zero());
    }
    // The named functions read back as what formula_text() writes.
    for (const char* text : {"floor(a)", "ceil(2*a)", "rem(a^2, a)", "exp(a) + log(a)"})
        EXPECT_EQ(formula_text(parse_target(text)), text);

    const struct {
        const char* text;
        const char* reason;  // part of it
    } refused[] = {
        {"a+b", "symbol \"b\" not found"},
        {"a+*", "unexpected token"},
        {"", "unexpected token"},
        {"a a", "expected EOF"},
        {"1/(a-a)", "divides by zero"},
        {"sqrt(-1)*a", "not a real formula"},
        // Numbers whose exact value would take the listing minutes or all memory.
        {"2^(10^10)", "an exponent beyond 1000"},
        {"(a+1)^1001", "an exponent beyond 1000"},
        {"1e400*a", "a number beyond the double range"},
        {"((1/3)^1000)^1000+a", "a number beyond the double range"},
        {"a^2^3", "a^b^c needs parentheses"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        try {
            parse_target(c.text);
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// Thousands of levels would overflow the reader's stack; 65 is read.
TEST(ParseTarget, RefusesNestingDeeperThan65) {
    const auto repeat = [](const std::string& part, int count) {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += part;
        return text;
    };
    const struct {
        const char* name;
        std::string open;
        std::string close;
    } shapes[] = {{"parentheses", "(", ")"}, {"signs", "-", ""}, {"calls", "sin(", ")"}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_NO_THROW(parse_target(repeat(shape.open, 65) + "a" + repeat(shape.close, 65)));
        for (const int depth : {66, 8000}) {
            try {
                parse_target(repeat(shape.open, depth) + "a" + repeat(shape.close, depth));
                ADD_FAILURE() << depth << " levels were read";
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(std::string(error.what()), "nested more than 65 deep");
            }
        }
    }
}

// A simplified formula of thousands of terms is read back the same way: within a judgement's
// bounds the reading watches its clock and the stop flag, and says so rather than refusing.
TEST(ParseTarget, WithinExactLimitsStopsForThemAndNeverCallsThemNoFormula) {
    {
        ExactLimits limits;
        limits.time = std::chrono::milliseconds(0);
        const ExactLimitScope scope(limits);
        EXPECT_THROW(parse_target("a^2 + 3*a + 1"), BeyondExactLimits);
    }
    {
        const std::atomic<bool> stop{true};
        ExactLimits limits;
        limits.stop = &stop;
        const ExactLimitScope scope(limits);
        EXPECT_THROW(parse_target("a^2 + 3*a + 1"), ExactWorkStopped);
    }
    EXPECT_NO_THROW(parse_target("a^2 + 3*a + 1"));
}

TEST(ParseTarget, ReadsTheExperimentsVariablesOnly) {
    EXPECT_EQ(formula_text(parse_target("x*y + sin(x)", "xy")), "x*y + sin(x)");
    try {
        parse_target("x + a", "xy");
        ADD_FAILURE() << "a is no variable of this experiment";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("the variables are x, y"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(parse_target("x", "a"), std::invalid_argument);
}

}  // namespace
}  // namespace gep
