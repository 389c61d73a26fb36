/*
 * Tests RandomSource against CascadeReference, a separate model of the same generator. The
 * generator is a 32-bit linear congruential step that yields 15 bits per value. A range draw
 * reduces each value through a cascade of moduli picked by the upper bound, then rejects values
 * outside low..high and draws again. Each range test compares the drawn value and also the raw
 * state, so the number of values consumed, rejected attempts included, must match. Further tests
 * cover the fallback above 32768, unreduced draws up to 32768, and the folding of large values.
 */
#include "genome/random_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gep {
namespace {

// The reduction spelled out as the full cascade of moduli, one value per attempt.
struct CascadeReference {
    std::uint32_t state;

    std::int32_t next() {
        // Unsigned arithmetic wraps modulo 2^32, and the returned bits 16 to 30 give values from 0
        // to 32767, the range the cascade and the fallback band are measured against.
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFF);
    }

    std::int32_t draw(std::int32_t low, std::int32_t high, std::int32_t fallback) {
        std::vector<std::int32_t> cascade;
        if (high > 32768) return fallback;
        // The moduli nest by the bound. High 5400 keeps {30000, 20000, 10000}, high 80 adds 1000
        // and 100, and a high from 10000 to 32768 leaves the cascade empty, so values pass
        // unreduced. For 32767 and high 5400, 32767 mod 30000 is 2767, which stays below the later
        // moduli.
        if (high <= 9999) cascade = {30000, 20000, 10000};
        if (high <= 999) cascade.push_back(1000);
        if (high <= 99) cascade.push_back(100);
        if (high <= 9) cascade.push_back(10);
        for (;;) {
            std::int32_t n = next();
            for (const std::int32_t m : cascade) {
                if (n >= m) n %= m;
            }
            // Out-of-range values are redrawn, and each attempt consumes one next(); the state
            // comparisons below depend on that count.
            if (low <= n && n <= high) return n;
        }
    }
};

TEST(RandomSource, FirstValuesForSeed12345) {
    RandomSource random(12345);
    for (const int expected : {7584, 19164, 25795, 22125, 5828}) {
        EXPECT_EQ(random.next_random(), expected);
    }
}

TEST(RandomSource, RangeDrawsMatchTheCascadeInEveryBand) {
    struct Bounds {
        std::int32_t low, high;
    };
    const Bounds cases[] = {{1, 4},    {1, 5},     {3, 3},     {0, 9},   {0, 59},    {16, 20},
                            {76, 80},  {1, 89},    {0, 86},    {1, 599}, {100, 999}, {1, 5400},
                            {1, 9999}, {0, 10000}, {0, 32768}, {5, 5},   {0, 0},     {9990, 9999}};
    // 0xFFFFFFFF makes the very first multiply wrap around.
    for (const std::uint32_t seed : {1u, 42u, 12345u, 1765574400u, 0xFFFFFFFFu}) {
        RandomSource random(seed);
        CascadeReference reference{seed};
        for (int round = 0; round < 200; ++round) {
            for (const Bounds& b : cases) {
                // Every high here is at most 32768, so the fallback 0 is never the answer and a 0
                // result is always a real draw.
                const std::int32_t got = random.random_in_range(b.low, b.high, 0);
                ASSERT_EQ(got, reference.draw(b.low, b.high, 0))
                    << "seed " << seed << " bounds " << b.low << ".." << b.high;
                ASSERT_GE(got, b.low);
                ASSERT_LE(got, b.high);
                // Same state means the same number of values taken, rejected attempts included.
                ASSERT_EQ(random.state(), reference.state);
            }
        }
    }
}

TEST(RandomSource, RejectedAttemptsEachTakeOneValue) {
    RandomSource random(12345);
    RandomSource replay(12345);
    // For 3..3 every modulus in the cascade is a multiple of 10, so the reduced value is n % 10
    // and only values ending in 3 are accepted.
    EXPECT_EQ(random.random_in_range(3, 3), 3);
    int taken = 0;
    for (;;) {
        const int n = replay.next_random();
        ++taken;
        // Equal states mark the moment replay has taken as many values as the range draw did.
        if (replay.state() == random.state()) {
            EXPECT_EQ(n % 10, 3);
            break;
        }
        ASSERT_NE(n % 10, 3) << "an acceptable value was skipped";
        // Caps the loop in case the two states never meet.
        ASSERT_LT(taken, 1000);
    }
    EXPECT_GT(taken, 1) << "seed 12345 starts with 7584, which must be rejected";
}

TEST(RandomSource, FallbackAboveTheLastBandDrawsNothing) {
    RandomSource random(99);
    const std::uint32_t before = random.state();
    // 40000 exceeds 32768, so the fallback 7 comes back and no value is drawn.
    EXPECT_EQ(random.random_in_range(0, 40000, 7), 7);
    EXPECT_EQ(random.state(), before);
}

TEST(RandomSource, UpToThirtyTwoThousandSevenHundredSixtyEightIsUnreduced) {
    RandomSource random(2024);
    RandomSource replay(2024);
    // Bounds up to 32768 take the empty cascade, so each draw equals the raw value and none is
    // rejected for 0..32768.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(random.random_in_range(0, 32768), replay.next_random());
}

// Values above 9999 fold down modulo 10000 for an upper bound of 5400: 32767 gives 2767,
// 25000 gives 5000, and 27000 gives 7000, which is rejected.
TEST(RandomSource, LargeValuesFoldDownForImagePositions) {
    // Seek states whose next value is one of the examples, then compare.
    for (const std::int32_t value : {32767, 25000, 27000}) {
        std::uint32_t seed = 0;
        // Linear search for the lowest seed whose first value is the wanted one.
        for (;; ++seed) {
            CascadeReference probe{seed};
            if (probe.next() == value) break;
        }
        RandomSource random(seed);
        CascadeReference replay{seed};
        const std::int32_t got = random.random_in_range(1, 5400);
        replay.next();
        // 27000 mod 20000 is 7000, above 5400, so the draw must take at least one more value and
        // its state moves past replay's single step.
        if (value == 27000) {
            EXPECT_NE(got, 7000);
            EXPECT_NE(random.state(), replay.state) << "7000 must be rejected and redrawn";
        } else {
            EXPECT_EQ(got, value % 10000);
            EXPECT_EQ(random.state(), replay.state);
        }
    }
}

}  // namespace
}  // namespace gep
