/*
 * Checks memory_room, which reports a byte count and a description of what bounds it. With no
 * limit set, the bound is the machine's physical memory. With RLIMIT_AS lowered to what is already
 * mapped plus 256 MiB, the test expects at most that 256 MiB and a description naming ulimit -v.
 */
#include "system/memory.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace gep {
namespace {

// The first field of /proc/self/statm is the process's total mapped size in pages; multiplying by
// the page size gives bytes. If the file cannot be read, the result is 0.
std::uint64_t mapped_now() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The machine's physical memory is the bound, or what an address-space limit leaves beside what
// the process already maps, when that is less.
TEST(Memory, AnAddressSpaceLimitLowersTheRoom) {
    const auto machine = memory_room();
    ASSERT_TRUE(machine.has_value());
    EXPECT_GT(machine->bytes, std::uint64_t{1} << 28);
    EXPECT_NE(machine->what.find("physical memory"), std::string::npos) << machine->what;

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    constexpr std::uint64_t LEFT = std::uint64_t{1} << 28;
    rlimit limited = before;
    // Sets only the soft limit, so exactly LEFT bytes of address space remain beside the current
    // mappings.
    limited.rlim_cur = mapped_now() + LEFT;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < limited.rlim_cur)
        GTEST_SKIP() << "the hard address-space limit is below the test's";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const auto room = memory_room();
    // Restored before any ASSERT can return from the test, so the lowered limit never outlasts it.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    ASSERT_TRUE(room.has_value());
    EXPECT_LE(room->bytes, LEFT);
    // The 16 MiB allowance covers memory mapped between the statm reading and memory_room's own
    // check.
    EXPECT_GT(room->bytes, LEFT - (std::uint64_t{1} << 24));
    EXPECT_NE(room->what.find("ulimit -v"), std::string::npos) << room->what;
}

}  // namespace
}  // namespace gep
