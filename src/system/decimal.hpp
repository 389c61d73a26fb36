// Numbers as users and files write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gep {

// Decimal digits only, 0 to 4294967295. A general conversion would also take `0x10`, `+5` or an
// empty text, which would turn a typo into a different experiment.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

// The whole text as a number, in the C locale's form (digits, point, exponent); "inf" and "nan"
// too, for readers whose own checks name what is not finite.
std::optional<double> parse_double(std::string_view text);

// The whole text as a finite number, in the C locale's form (digits, point, exponent).
std::optional<double> parse_finite_double(std::string_view text);

}  // namespace gep
