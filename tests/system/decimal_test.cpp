#include "system/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace gep {
namespace {

// Only plain digits in range are a number: every other spelling a general conversion would take
// is a typo to refuse, not a different value.
TEST(Decimal, WholeNumbersAreDigitsOnlyAndInRange) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> value;
    };
    const std::vector<Case> cases{
        {"0", 0U},          {"7", 7U},
        {"007", 7U},        {"4294967295", 4294967295U},
        {"4294967296", {}}, {"", {}},
        {"-1", {}},         {"+5", {}},
        {"0x10", {}},       {" 5", {}},
        {"5 ", {}},         {"1e3", {}},
        {"5.0", {}},        {"99999999999999999999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_decimal_u32(c.text), c.value) << "'" << c.text << "'";
}

TEST(Decimal, FiniteNumbersAreTheWholeText) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const std::vector<Case> cases{
        {"0", 0.0},  {"-2.5", -2.5}, {"1e3", 1000.0}, {".5", 0.5},  {"", {}},   {"inf", {}},
        {"nan", {}}, {"1e999", {}},  {"1,5", {}},     {"2.5x", {}}, {" 1", {}}, {"+1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_finite_double(c.text), c.value) << "'" << c.text << "'";
}

// Readers that name a value that is not finite themselves take it as a number, never a fraction
// of the text.
TEST(Decimal, AnyNumberIsTheWholeTextToo) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {"-2.5", -2.5}, {"inf", infinity}, {"-inf", -infinity}, {"1e999", {}},
        {"", {}},       {"2.5x", {}},      {" 1", {}},          {"+1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_double(c.text), c.value) << "'" << c.text << "'";
    const std::optional<double> nan = parse_double("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace gep
