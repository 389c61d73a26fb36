// The seeds a study covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gep {

struct SeedRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;  // at least 1; first + count - 1 stays within 4294967295

    bool contains(std::uint32_t seed) const { return seed >= first && seed - first < count; }
};

// FIRST:COUNT, both decimal; empty when malformed, empty, or past the last seed.
std::optional<SeedRange> parse_seed_range(std::string_view text);

}  // namespace gep
