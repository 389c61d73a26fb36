// How much memory this process may use: the machine's physical memory, or less under an
// address-space limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gep {

struct MemoryRoom {
    std::uint64_t bytes = 0;
    std::string what;  // whose bytes they are, for a message: "of the machine's physical memory"
};

// The smaller of the physical memory and what an address-space limit (ulimit -v) leaves beside
// what the process already maps; nothing when neither can be read.
std::optional<MemoryRoom> memory_room();

}  // namespace gep
