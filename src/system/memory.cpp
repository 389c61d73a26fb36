/*
 * Works out how many bytes this process may still use: physical memory from sysconf, or the room
 * left under RLIMIT_AS when that is smaller. The address-space room subtracts what
 * /proc/self/statm says is already mapped.
 */
#include "system/memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace gep {

namespace {

// The address space the process maps now, from /proc; 0 when it cannot be read.
std::uint64_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first field of statm is the mapped size in pages.
    if (!(statm >> pages)) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? pages * static_cast<std::uint64_t>(page) : 0;
}

}  // namespace

std::optional<MemoryRoom> memory_room() {
    std::optional<MemoryRoom> room;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        room = MemoryRoom{static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page),
                          "of the machine's physical memory"};
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = mapped_bytes();
        // Already mapping at or above the limit leaves 0, not a wrapped-around huge value.
        const std::uint64_t left = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
        // Without readable physical memory the address-space room is the only answer.
        if (!room || left < room->bytes)
            room = MemoryRoom{left, "left under the address-space limit (ulimit -v)"};
    }
    return room;
}

}  // namespace gep
