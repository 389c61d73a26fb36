#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "breeding/breeding.hpp"
#include "breeding_support.hpp"
#include "genome/population.hpp"
#include "random/stream_source.hpp"

namespace gep {
namespace {

// The reduction spelled out as the full cascade of moduli, one value per attempt.
struct CascadeReference {
    std::uint32_t state;

    std::int32_t next() {
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFF);
    }

    // Above one value's range: two values an attempt, u first, as u * 32768 + v modulo the
    // smallest power of ten above high, written out power by power.
    std::int32_t draw_wide(std::int32_t low, std::int32_t high) {
        long long power = 1;
        while (!(power > high))
            power = power * 10;
        for (;;) {
            const long long u = next();
            const long long v = next();
            const long long n = (u * 32768 + v) % power;
            if (low <= n && n <= high) return static_cast<std::int32_t>(n);
        }
    }

    std::int32_t draw(std::int32_t low, std::int32_t high) {
        std::vector<std::int32_t> cascade;
        if (high > 32768) return draw_wide(low, high);
        if (high <= 9999) cascade = {30000, 20000, 10000};
        if (high <= 999) cascade.push_back(1000);
        if (high <= 99) cascade.push_back(100);
        if (high <= 9) cascade.push_back(10);
        for (;;) {
            std::int32_t n = next();
            for (const std::int32_t m : cascade) {
                if (n >= m) n %= m;
            }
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
    const Bounds cases[] = {{1, 4},     {1, 5},      {3, 3},           {0, 9},          {0, 59},
                            {16, 20},   {76, 80},    {1, 89},          {0, 86},         {1, 599},
                            {100, 999}, {1, 5400},   {1, 9999},        {0, 10000},      {0, 32768},
                            {5, 5},     {0, 0},      {9990, 9999},     {0, 32769},      {1, 45499},
                            {1, 99999}, {1, 100000}, {0, 999'999'999}, {123456, 123460}};
    for (const std::uint32_t seed : {1u, 42u, 12345u, 1765574400u, 0xFFFFFFFFu}) {
        RandomSource random(seed);
        CascadeReference reference{seed};
        for (int round = 0; round < 200; ++round) {
            for (const Bounds& b : cases) {
                const std::int32_t got = random.random_in_range(b.low, b.high);
                ASSERT_EQ(got, reference.draw(b.low, b.high))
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
    EXPECT_EQ(random.random_in_range(3, 3), 3);
    int taken = 0;
    for (;;) {
        const int n = replay.next_random();
        ++taken;
        if (replay.state() == random.state()) {
            EXPECT_EQ(n % 10, 3);
            break;
        }
        ASSERT_NE(n % 10, 3) << "an acceptable value was skipped";
        ASSERT_LT(taken, 1000);
    }
    EXPECT_GT(taken, 1) << "seed 12345 starts with 7584, which must be rejected";
}

// Above 32768 an attempt takes two values whether it is kept or not: found by replaying pairs
// until the state meets the draw's, every rejected pair must lie outside the band.
TEST(RandomSource, WideDrawsTakeTwoValuesAnAttempt) {
    struct Case {
        std::int32_t low, high, modulus;
    };
    for (const Case c : {Case{0, 40000, 100000}, Case{1, 45499, 100000}, Case{1, 99999, 100000},
                         Case{0, 100000, 1000000}, Case{500, 999999, 1000000}}) {
        for (const std::uint32_t seed : {7u, 99u, 2026u}) {
            RandomSource random(seed);
            RandomSource replay(seed);
            const std::int32_t got = random.random_in_range(c.low, c.high);
            ASSERT_GE(got, c.low);
            ASSERT_LE(got, c.high);
            int attempts = 0;
            for (;;) {
                const std::int64_t u = replay.next_random();
                const std::int64_t v = replay.next_random();
                const std::int64_t n = (u * 32768 + v) % c.modulus;
                ++attempts;
                if (replay.state() == random.state()) {
                    EXPECT_EQ(n, got);
                    break;
                }
                ASSERT_TRUE(n < c.low || n > c.high) << "a value in the band was passed over";
                ASSERT_LT(attempts, 100000);
            }
        }
    }
}

TEST(RandomSource, UpToThirtyTwoThousandSevenHundredSixtyEightIsUnreduced) {
    RandomSource random(2024);
    RandomSource replay(2024);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(random.random_in_range(0, 32768), replay.next_random());
}

// Values above 9999 fold down modulo 10000 for an upper bound of 5400: 32767 gives 2767,
// 25000 gives 5000, and 27000 gives 7000, which is rejected.
TEST(RandomSource, LargeValuesFoldDownForImagePositions) {
    // Seek states whose next value is one of the examples, then compare.
    for (const std::int32_t value : {32767, 25000, 27000}) {
        std::uint32_t seed = 0;
        for (;; ++seed) {
            CascadeReference probe{seed};
            if (probe.next() == value) break;
        }
        RandomSource random(seed);
        CascadeReference replay{seed};
        const std::int32_t got = random.random_in_range(1, 5400);
        replay.next();
        if (value == 27000) {
            EXPECT_NE(got, 7000);
            EXPECT_NE(random.state(), replay.state) << "7000 must be rejected and redrawn";
        } else {
            EXPECT_EQ(got, value % 10000);
            EXPECT_EQ(random.state(), replay.state);
        }
    }
}

struct Draw {
    std::int32_t low, high, result;
    std::uint32_t state_after;
};

// Forwards to the plain per-value rejection and records every draw, so the operators' real
// sequence of bounds can be replayed through runs and the stream.
struct RecordingSource {
    RandomSource plain;
    std::vector<Draw> draws;

    std::int32_t random_in_range(std::int32_t low, std::int32_t high) {
        const std::int32_t result = plain.random_in_range(low, high);
        draws.push_back({low, high, result, plain.state()});
        return result;
    }
};

// Replays each run of equal bounds through one DrawsInRange on the program's source; every
// result and the state after every run must be those of the plain draws.
void expect_run_replay(std::uint32_t seed, const std::vector<Draw>& draws) {
    RandomSource random(seed);
    std::size_t k = 0;
    while (k < draws.size()) {
        const Draw& first = draws[k];
        {
            DrawsInRange<RandomSource> run(random, first.low, first.high);
            do {
                ASSERT_EQ(run.next(), draws[k].result)
                    << "draw " << k << " in " << first.low << ".." << first.high;
                ++k;
            } while (k < draws.size() && draws[k].low == first.low && draws[k].high == first.high);
        }
        ASSERT_EQ(random.state(), draws[k - 1].state_after) << "after draw " << k - 1;
    }
}

// The draws of 40 generations of breeding, in order, with the seed they start from.
constexpr std::uint32_t OPERATORS_SEED = 1765574400u;

std::vector<Draw> operators_draws() {
    RecordingSource recorder{RandomSource(OPERATORS_SEED), {}};
    auto population = std::make_unique<Population>();
    {
        RandomSource creation(77);
        create_population(creation, *population);
    }
    for (int generation = 0; generation < 40; ++generation) {
        FitnessTable fitness;
        for (int c = 0; c < POPULATION_SIZE; ++c)
            fitness[c] = (c * 37 + generation * 11) % 1001;
        RelativeFitnessTable relative;
        PopulationStatistics statistics;
        compute_population_statistics(fitness, relative, statistics);
        breed_in_place(*population, fitness, statistics, recorder);
    }
    return recorder.draws;
}

TEST(DrawsInRange, ReplayTheOperatorsDrawsExactly) {
    const std::vector<Draw> draws = operators_draws();
    ASSERT_GT(draws.size(), 40u * 400u);
    expect_run_replay(OPERATORS_SEED, draws);
}

TEST(DrawsInRange, EveryBandAndRunLengthMatchesThePlainDraws) {
    struct Case {
        std::int32_t low, high, count;
    };
    // Runs longer than a block of 64 values, bounds that reject almost everything, and runs of
    // one, in every band.
    const Case cases[] = {{1, 5, 120},        {3, 3, 40},        {0, 0, 1},      {1, 4, 60},
                          {0, 9, 200},        {0, 59, 42},       {16, 20, 9},    {1, 89, 3},
                          {99, 99, 5},        {1, 599, 60},      {100, 999, 70}, {998, 999, 4},
                          {1, 5400, 120},     {9990, 9999, 2},   {0, 9999, 130}, {0, 32767, 100},
                          {10000, 32767, 65}, {32767, 32767, 1}, {5, 5, 1}};
    for (const std::uint32_t seed : {1u, 42u, 12345u, 1765574400u, 0xFFFFFFFFu}) {
        RandomSource plain(seed);
        std::vector<Draw> draws;
        for (int round = 0; round < 3; ++round) {
            for (const Case& c : cases) {
                for (int i = 0; i < c.count; ++i) {
                    const std::int32_t result = plain.random_in_range(c.low, c.high);
                    draws.push_back({c.low, c.high, result, plain.state()});
                }
            }
        }
        expect_run_replay(seed, draws);
    }
}

// Replays every draw in order through one StreamSource: one at a time, or with each run of
// equal bounds through a DrawsInRange on the stream, as the operators take them. Every result
// and the final state must be those of the plain draws.
void expect_stream_replay(std::uint32_t seed, const std::vector<Draw>& draws, bool in_runs) {
    RandomSource random(seed);
    {
        StreamSource stream(random);
        std::size_t k = 0;
        while (k < draws.size()) {
            const Draw& first = draws[k];
            const bool run = in_runs && first.low >= 0 && first.high <= 32767;
            if (!run) {
                ASSERT_EQ(stream.random_in_range(first.low, first.high), first.result)
                    << "draw " << k << " in " << first.low << ".." << first.high;
                ++k;
                continue;
            }
            DrawsInRange<StreamSource> batch(stream, first.low, first.high);
            do {
                ASSERT_EQ(batch.next(), draws[k].result)
                    << "draw " << k << " in " << first.low << ".." << first.high << ", in a run";
                ++k;
            } while (k < draws.size() && draws[k].low == first.low && draws[k].high == first.high);
        }
    }
    ASSERT_EQ(random.state(), draws.back().state_after);
}

TEST(StreamSource, ReplayTheOperatorsDrawsExactly) {
    const std::vector<Draw> draws = operators_draws();
    expect_stream_replay(OPERATORS_SEED, draws, false);
    expect_stream_replay(OPERATORS_SEED, draws, true);
}

// Bounds changing from draw to draw and runs of up to 70 equal ones, across all bands; bounds
// that reject almost every value (so that draws cross blocks), a negative low bound and bounds
// above the last band.
TEST(StreamSource, AnySequenceOfBoundsMatchesThePlainDraws) {
    struct Bounds {
        std::int32_t low, high;
    };
    const Bounds bounds[] = {{0, 5},       {76, 80},   {1, 3},         {0, 86},        {99, 99},
                             {9999, 9999}, {3, 3},     {1, 5400},      {-4, 6},        {0, 40000},
                             {1, 89},      {500, 502}, {32767, 32767}, {10000, 32767}, {0, 32768},
                             {5, 9},       {1, 45499}};
    for (const std::uint32_t seed : {1u, 42u, 12345u, 0xFFFFFFFFu}) {
        RandomSource plain(seed);
        RandomSource picker(seed + 1);
        std::vector<Draw> draws;
        for (int i = 0; i < 1000; ++i) {
            const Bounds& b = bounds[picker.random_in_range(0, std::size(bounds) - 1)];
            const int count = i % 2 == 0 ? 1 : picker.random_in_range(1, 70);
            for (int k = 0; k < count; ++k) {
                const std::int32_t result = plain.random_in_range(b.low, b.high);
                draws.push_back({b.low, b.high, result, plain.state()});
            }
        }
        expect_stream_replay(seed, draws, false);
        expect_stream_replay(seed, draws, true);
    }
}

// Runs of "a value other than this one", as mutation draws its codes: narrow ranges take the
// value masks, a wide one the repeated draws; values outside the range exclude nothing.
TEST(StreamSource, DrawsOtherThanAValueMatchTheRepeatedPlainDraws) {
    struct Case {
        std::int32_t low, high, count;
    };
    const Case cases[] = {{1, 5, 200}, {1, 2, 90}, {0, 7, 70}, {1, 20, 100}, {1, 89, 40}};
    for (const std::uint32_t seed : {1u, 42u, 12345u, 0xFFFFFFFFu}) {
        RandomSource plain(seed), streamed(seed), values(seed + 7);
        {
            StreamSource stream(streamed);
            for (const Case& c : cases) {
                DrawsInRange<StreamSource> draws(stream, c.low, c.high);
                for (int i = 0; i < c.count; ++i) {
                    // Mostly values inside the range, now and then one outside it.
                    const std::int32_t value = values.random_in_range(c.low, c.high + 2);
                    std::int32_t expected;
                    do {
                        expected = plain.random_in_range(c.low, c.high);
                    } while (expected == value);
                    ASSERT_EQ(draws.next_other_than(value), expected)
                        << c.low << ".." << c.high << ", draw " << i << ", other than " << value;
                }
            }
        }
        EXPECT_EQ(streamed.state(), plain.state());
    }
}

TEST(StreamSource, UnusedStreamLeavesTheStateAlone) {
    RandomSource random(2024);
    { StreamSource unused(random); }
    EXPECT_EQ(random.state(), 2024u);
}

TEST(DrawsInRange, UnusedRunLeavesTheStateAlone) {
    RandomSource random(2024);
    { DrawsInRange<RandomSource> unused(random, 1, 5); }
    EXPECT_EQ(random.state(), 2024u);
}

// A block in SSE2 lanes is the generator's next 64 values, and one in AVX2 lanes the same bytes,
// from any state: a few chosen for their bits and a long chain of the generator's own.
TEST(BlockKernels, BothGiveTheGeneratorsValuesBitForBit) {
    std::vector<std::uint32_t> starts = {0u,          1u,          0x7FFFFFFFu,
                                         0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu};
    RandomSource chain(99);
    for (int i = 0; i < 5000; ++i) {
        chain.next_random();
        starts.push_back(chain.state() ^ static_cast<std::uint32_t>(i) << 7);
    }
    for (const std::uint32_t start : starts) {
        RandomSource plain(start);
        BlockValues expected;
        for (auto& value : expected)
            value = static_cast<std::int16_t>(plain.next_random());
        BlockValues sse2{};
        fill_block_sse2(start, sse2);
        ASSERT_EQ(sse2, expected) << "state " << start;
        if (avx2_available()) {
            BlockValues avx2{};
            fill_block_avx2(start, avx2);
            ASSERT_EQ(avx2, expected) << "state " << start;
        }
    }
    if (!avx2_available()) GTEST_SKIP() << "no AVX2 on this processor; SSE2 checked alone";
}

// Streams on either kernels give the plain draws, single ones, runs and runs of draws other than
// a value, across the bands.
TEST(BlockKernels, StreamsOnEitherGiveThePlainDraws) {
    std::vector<Kernels> kernels = {Kernels::Sse2};
    if (avx2_available()) kernels.push_back(Kernels::Avx2);
    struct Bounds {
        std::int32_t low, high;
    };
    const Bounds bounds[] = {{0, 5}, {1, 5}, {76, 80}, {0, 59}, {1, 5400}, {9999, 9999}, {1, 599}};
    for (const Kernels kernel : kernels) {
        for (const std::uint32_t seed : {3u, 12345u, 0xFFFFFFFFu}) {
            RandomSource plain(seed), streamed(seed), picker(seed + 1);
            {
                StreamSource stream(streamed, kernel);
                for (int i = 0; i < 2000; ++i) {
                    const Bounds& b = bounds[picker.random_in_range(0, std::size(bounds) - 1)];
                    if (i % 2 == 0) {
                        ASSERT_EQ(stream.random_in_range(b.low, b.high),
                                  plain.random_in_range(b.low, b.high));
                        continue;
                    }
                    DrawsInRange<StreamSource> run(stream, b.low, b.high);
                    const bool other = i % 3 == 0 && b.low < b.high;
                    for (int k = picker.random_in_range(1, 70); k > 0; --k) {
                        const std::int32_t value = picker.random_in_range(b.low, b.low + 5);
                        std::int32_t expected = plain.random_in_range(b.low, b.high);
                        while (other && expected == value)
                            expected = plain.random_in_range(b.low, b.high);
                        ASSERT_EQ(other ? run.next_other_than(value) : run.next(), expected);
                    }
                }
            }
            EXPECT_EQ(streamed.state(), plain.state());
        }
    }
    if (!avx2_available()) GTEST_SKIP() << "no AVX2 on this processor; SSE2 checked alone";
}

// The blocks reduce by multiply and shift; a wrong factor or shift would turn some values into
// different draws, which only a check of every value finds.
TEST(StreamSource, EveryBandReductionIsExactForEveryValue) {
    constexpr std::array<std::uint32_t, 4> MODULI{10, 100, 1000, 10000};
    for (std::size_t band = 0; band < MODULI.size(); ++band) {
        ASSERT_EQ(REDUCTIONS[band].modulus, MODULI[band]);
        for (std::uint32_t n = 0; n < 32768; ++n)
            ASSERT_EQ(reduce(REDUCTIONS[band], n), static_cast<std::int32_t>(n % MODULI[band]))
                << "band " << band << ", value " << n;
    }
    for (std::uint32_t n = 0; n < 32768; ++n)
        ASSERT_EQ(reduce(REDUCTIONS[4], n), static_cast<std::int32_t>(n)) << "value " << n;
}

}  // namespace
}  // namespace gep
