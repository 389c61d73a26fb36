// The set of seeds a study file already holds, kept as intervals.
#include "study/seed_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace gep {
namespace {

// The top of the seed range; the cases use it to check that a run at the upper end neither wraps
// to 0 nor joins a run starting at 0.
constexpr std::uint32_t LAST = UINT32_MAX;

// Each row lists the seeds added, those that must be found and the neighbours that must stay out,
// which catches an interval stretched one seed too far on either side.
TEST(SeedSet, HoldsWhatWasAddedWhateverTheOrder) {
    const struct {
        const char* what;
        std::vector<std::uint32_t> added;
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> out;  // the neighbours that must stay outside
    } cases[] = {
        {"nothing", {}, {}, {0, 1, LAST}},
        {"one", {7}, {7}, {6, 8}},
        {"in order", {5, 6, 7}, {5, 6, 7}, {4, 8}},
        {"descending", {7, 6, 5}, {5, 6, 7}, {4, 8}},
        {"out of order", {6, 8, 5, 7}, {5, 6, 7, 8}, {4, 9}},
        {"a gap left open", {1, 2, 4, 5}, {1, 2, 4, 5}, {0, 3, 6}},
        {"a gap filled joins both sides", {1, 2, 4, 5, 3}, {1, 2, 3, 4, 5}, {0, 6}},
        {"two apart stay apart", {10, 12}, {10, 12}, {9, 11, 13}},
        {"again inside a run", {1, 2, 3, 4, 5, 3}, {1, 2, 3, 4, 5}, {0, 6}},
        {"again at both ends of a run", {1, 2, 3, 1, 3, 2}, {1, 2, 3}, {0, 4}},
        {"again next to a gap", {1, 2, 3, 5, 6, 3, 4}, {1, 2, 3, 4, 5, 6}, {0, 7}},
        {"again alone", {9, 9}, {9}, {8, 10}},
        {"zero", {0}, {0}, {1, LAST}},
        {"zero joined from above", {1, 0}, {0, 1}, {2, LAST}},
        {"zero joined from below", {0, 1}, {0, 1}, {2, LAST}},
        {"the last seed", {LAST}, {LAST}, {LAST - 1, 0}},
        {"the last seed joined from below", {LAST - 1, LAST}, {LAST - 1, LAST}, {LAST - 2, 0}},
        {"the last seed joined from above", {LAST, LAST - 1}, {LAST - 1, LAST}, {LAST - 2, 0}},
        {"the last seed again", {LAST, LAST}, {LAST}, {LAST - 1, 0}},
        {"both ends do not wrap into one", {LAST, 0}, {0, LAST}, {1, LAST - 1}},
        {"both ends, zero first", {0, LAST}, {0, LAST}, {1, LAST - 1}},
    };
    for (const auto& c : cases) {
        SeedSet set;
        for (const std::uint32_t seed : c.added)
            set.add(seed);
        for (const std::uint32_t seed : c.in)
            EXPECT_TRUE(set.contains(seed)) << c.what << ": " << seed << " missing";
        for (const std::uint32_t seed : c.out)
            EXPECT_FALSE(set.contains(seed)) << c.what << ": " << seed << " present";
    }
}

// Random adds, repeats included, in small windows so that runs form, merge and meet; checked
// against std::set after every add, over the whole window and one seed either side.
TEST(SeedSet, AgreesWithStdSet) {
    // A fixed seed makes the random sequence, and so any reported failure, repeatable.
    std::mt19937 random(20240611);
    // Windows starting at 0 and at LAST - 63 reach both ends of the range; 1000 is a window with
    // neighbours on both sides.
    for (const std::uint32_t base : {0u, 1000u, LAST - 63}) {
        for (int round = 0; round < 50; ++round) {
            SeedSet set;
            std::set<std::uint32_t> expected;
            std::uniform_int_distribution<std::uint32_t> offset(0, 63);
            std::vector<std::uint32_t> added;
            for (int step = 0; step < 80; ++step) {
                const std::uint32_t seed = base + offset(random);
                added.push_back(seed);
                set.add(seed);
                expected.insert(seed);
                // The probe bounds are 64-bit: base - 1 would wrap at 0, and with a 32-bit probe
                // the loop up to LAST could never end. For base = LAST - 63, base + 64 is LAST + 1
                // and is clamped to LAST.
                const std::uint64_t low = base == 0 ? 0 : base - 1;
                const std::uint64_t high = std::min<std::uint64_t>(LAST, base + 64ull);
                for (std::uint64_t probe = low; probe <= high; ++probe) {
                    const auto seed = static_cast<std::uint32_t>(probe);
                    // On the first mismatch the whole sequence of adds is reported, and return
                    // ends the test so one fault is not reported again for every later probe.
                    if (set.contains(seed) == (expected.count(seed) > 0)) continue;
                    std::string sequence;
                    for (const std::uint32_t a : added) {
                        sequence += ' ';
                        sequence += std::to_string(a);
                    }
                    ADD_FAILURE() << "contains(" << seed << ") wrong after adding" << sequence;
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace gep
