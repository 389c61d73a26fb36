/*
 * Parses whole texts as numbers, refusing any character left over.
 */
#include "system/decimal.hpp"

#include <charconv>
#include <cmath>

namespace gep {

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The digit check refuses signs and blanks; from_chars then refuses values past 4294967295,
    // such as 4294967296.
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_double(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading blanks or plus sign, so " 1" and "+1" are refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parse_finite_double(std::string_view text) {
    const std::optional<double> value = parse_double(text);
    // The infinities and NaN that parse_double lets through are refused here.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace gep
