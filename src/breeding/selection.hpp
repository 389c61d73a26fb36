// Roulette-wheel selection and the sampling of distinct chromosomes the operators share, over
// either form of sizes.
//
// The operators are templates over their source of draws so that tests can script the draws;
// the program instantiates them with its generator and its stream, without any indirection.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "breeding/rows.hpp"
#include "genome/sizes.hpp"
#include "random/stream_source.hpp"

namespace gep {

namespace selection_detail {

// Draws in low .. high one at a time, for ranges wider than one value.
template <DrawSource Source>
struct WideDraws {
    Source& random;
    std::int32_t low, high;
    std::int32_t next() { return random.random_in_range(low, high); }
};

}  // namespace selection_detail

// `use` is given draws in low .. high: a run from blocks of values where one value covers the
// range, the wide draw one at a time above it.
template <DrawSource Source, typename Use>
void with_draws(Source& random, std::int32_t low, std::int32_t high, Use&& use) {
    if (high <= 32767) {
        DrawsInRange<Source> draws(random, low, high);
        use(draws);
    } else {
        selection_detail::WideDraws<Source> draws{random, low, high};
        use(draws);
    }
}

// The cumulative wheel of 10*N units into `wheel`: entry i is (q_i + entry i-1) truncated, with
// q_i = (10*N*f_i) / (relative_fitness_sum * average_fitness), worked out operation by
// operation in doubles, so slots can come out one unit narrower than the exact share.
template <class Sizes, class Scratch>
void build_roulette_wheel(const Sizes& sizes, Scratch& scratch, const std::int32_t* fitness,
                          double relative_fitness_sum, double average_fitness,
                          std::int32_t* wheel) {
    const std::int32_t n = sizes.population();
    const double divisor = relative_fitness_sum * average_fitness;
    // 10 x N x f is exact in 64 bits and, below 2^53, as a double. The divisions are
    // independent and go two to a register.
    double* const shares = scratch.share_buffer(n);
    for (std::int32_t i = 0; i < n; ++i)
        shares[i] = static_cast<double>(sizes.roulette_scale() * fitness[i]) / divisor;

    // Each entry is the previous one plus its share, truncated: a chain of conversions. Adding a
    // share to a whole number truncates to that number plus the share's whole part unless the
    // sum rounds up across a whole number, so the entries are first guessed by an integer
    // running sum of whole parts, and every step of the chain is then checked independently.
    // Unsigned, so that a wild guess wraps instead of overflowing; the check then refuses it.
    std::uint32_t* const guess = scratch.guess_buffer(n);
    std::uint32_t running = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        running += static_cast<std::uint32_t>(static_cast<std::int32_t>(shares[i]));
        guess[i] = running;
    }
    std::uint32_t wrong = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto before = static_cast<std::int32_t>(i == 0 ? 0 : guess[i - 1]);
        wheel[i] = static_cast<std::int32_t>(guess[i]);
        wrong |=
            static_cast<std::uint32_t>(static_cast<std::int32_t>(shares[i] + before)) ^ guess[i];
    }
    if (wrong == 0) return;

    wheel[0] = static_cast<std::int32_t>(shares[0]);
    for (std::int32_t i = 1; i < n; ++i)
        wheel[i] = static_cast<std::int32_t>(shares[i] + wheel[i - 1]);
}

// The chromosome that owns wheel value d: the lowest one whose entry is at least d. The wheel
// never decreases, so the owner's index is the number of entries below d; counting them has no
// branch to mispredict, unlike a binary search. Draws never exceed the last entry; clamped all
// the same so a bad draw cannot index past it.
inline std::int32_t wheel_owner(std::span<const std::int32_t> wheel, std::int32_t d) {
    std::int32_t below = 0;
    for (const std::int32_t entry : wheel)
        below += entry < d;
    const auto n = static_cast<std::int32_t>(wheel.size());
    return below < n ? below : n - 1;
}

// The owner of every value of a small wheel, looked up in one load: selection asks N owners of
// each wheel, and counting the entries below each value N times cost more than the whole
// table. Wheels of 256 chromosomes or more, or with entries outside 0 .. OWNER_TABLE_VALUES - 2
// or out of order, are not `usable()`; wheel_owner answers the values past the table.
class WheelOwners {
  public:
    static constexpr std::int32_t OWNER_TABLE_VALUES = 1024;

    explicit WheelOwners(std::span<const std::int32_t> wheel);
    bool usable() const { return filled_ != 0; }
    std::int32_t owner(std::int32_t d) const {
        if (static_cast<std::uint32_t>(d) >= filled_) return wheel_owner(wheel_, d);
        const std::int32_t below = owners_[d];
        return below < n_ ? below : n_ - 1;
    }

  private:
    std::span<const std::int32_t> wheel_;
    std::int32_t n_;
    // Values below this are in the table: whole chunks of sixteen, up to the one holding the
    // highest entry's mark; none when an entry is outside the table.
    std::uint32_t filled_ = 0;
    alignas(16) std::array<std::uint8_t, OWNER_TABLE_VALUES + 16> owners_;
};

// The wheel never decreases, so the owner of d, the number of entries below d, is one more than
// the last chromosome whose entry is below d: each chromosome c writes c + 1 at entry + 1 (a
// later one at the same place overwrites it), and a running maximum spreads those over the
// values between. Plain stores, not increments: equal entries, common on a wheel of many unfit
// chromosomes, would chain every increment to the one before.
inline WheelOwners::WheelOwners(std::span<const std::int32_t> wheel)
    : wheel_(wheel), n_(static_cast<std::int32_t>(wheel.size())) {
    if (n_ >= 256 || n_ == 0) return;
    std::uint32_t unusable = static_cast<std::uint32_t>(wheel[0]) > OWNER_TABLE_VALUES - 2;
    for (std::int32_t c = 1; c < n_; ++c) {
        unusable |= static_cast<std::uint32_t>(wheel[c]) > OWNER_TABLE_VALUES - 2;
        unusable |= wheel[c] < wheel[c - 1];
    }
    if (unusable != 0) return;
    const std::int32_t chunks = (wheel[n_ - 1] + 1) / 16 + 1;
    for (std::int32_t k = 0; k < chunks; ++k)
        _mm_store_si128(reinterpret_cast<__m128i*>(owners_.data() + 16 * k), _mm_setzero_si128());
    for (std::int32_t c = 0; c < n_; ++c)
        owners_[wheel[c] + 1] = static_cast<std::uint8_t>(c + 1);
    // Each chunk's running maximum is its own; only the carry from chunk to chunk is a chain,
    // one instruction long.
    __m128i carried = _mm_setzero_si128();
    for (std::int32_t k = 0; k < chunks; ++k) {
        auto* const place = reinterpret_cast<__m128i*>(owners_.data() + 16 * k);
        __m128i x = _mm_load_si128(place);
        x = _mm_max_epu8(x, _mm_slli_si128(x, 1));
        x = _mm_max_epu8(x, _mm_slli_si128(x, 2));
        x = _mm_max_epu8(x, _mm_slli_si128(x, 4));
        x = _mm_max_epu8(x, _mm_slli_si128(x, 8));
        _mm_store_si128(place, _mm_max_epu8(x, carried));
        // Byte 15 into every byte.
        const __m128i high = _mm_unpackhi_epi8(x, x);
        carried = _mm_max_epu8(carried, _mm_shuffle_epi32(_mm_shufflehi_epi16(high, 0xFF), 0xFF));
    }
    filled_ = static_cast<std::uint32_t>(16 * chunks);
}

// Wheels of more values than this find a value's owner by a search instead of a table of every
// value, which would grow with ten times the population.
inline constexpr std::int32_t LARGEST_OWNER_TABLE = 1 << 22;

// `count` distinct chromosomes in 0..N-1 in the order drawn, into the scratch's pick list; a
// repeat uses up its draw. The count is tested before each draw, so 0 draws nothing.
template <class Sizes, class Scratch, DrawSource Source>
std::span<const std::int32_t> pick_distinct(const Sizes& sizes, Scratch& scratch,
                                            std::int32_t count, Source& random) {
    if (count == 0) return {};
    std::int32_t* const picks = scratch.pick_buffer(count);
    const std::int32_t n = sizes.population();
    std::int32_t picked = 0;
    if (n <= 64) {
        std::uint64_t taken = 0;
        DrawsInRange members(random, 0, n - 1);
        while (picked < count) {
            const std::int32_t r = members.next();
            const std::uint64_t bit = std::uint64_t{1} << r;
            // Written every time and kept only when new: a repeat is unpredictable, a branch on
            // it is mispredicted.
            picks[picked] = r;
            picked += (taken & bit) == 0;
            taken |= bit;
        }
    } else if constexpr (!Sizes::FIXED) {
        scratch.taken.assign((static_cast<std::size_t>(n) + 63) / 64, 0);
        with_draws(random, 0, n - 1, [&](auto& members) {
            while (picked < count) {
                const std::int32_t r = members.next();
                std::uint64_t& word = scratch.taken[static_cast<std::size_t>(r) / 64];
                const std::uint64_t bit = std::uint64_t{1} << (r % 64);
                picks[picked] = r;
                picked += (word & bit) == 0;
                word |= bit;
            }
        });
    }
    return {picks, static_cast<std::size_t>(count)};
}

// Child k becomes a copy of chromosome `parent`, with what is known of its genes when
// `children_known` is given.
template <class Sizes>
void copy_parent_row(const Sizes& sizes, const SymbolCode* parents,
                     const std::int32_t* parents_known, SymbolCode* children,
                     std::int32_t* children_known, std::int32_t k, std::int32_t parent) {
    copy_row(sizes, chromosome_row(sizes, children, k), chromosome_row(sizes, parents, parent));
    if (children_known != nullptr) {
        const std::int32_t genes = sizes.genes();
        // A memcpy of a fixed size is a few moves; copy_n of the same became a call.
        std::memcpy(children_known + std::int64_t{k} * genes,
                    parents_known + std::int64_t{parent} * genes,
                    static_cast<std::size_t>(genes) * sizeof(std::int32_t));
    }
}

// Selection from `parents` into `children`, two distinct images: N wheel values drawn first,
// then each child copied from the value's owner, with what is known of its genes when `known`
// is given.
template <class Sizes, class Scratch, class Statistics, DrawSource Source>
void select_by_roulette(const Sizes& sizes, Scratch& scratch, const std::int32_t* fitness,
                        const Statistics& statistics, const SymbolCode* parents,
                        const std::int32_t* parents_known, SymbolCode* children,
                        std::int32_t* children_known, Source& random) {
    const std::int32_t n = sizes.population();
    std::int32_t* const wheel = scratch.wheel_buffer(n);
    build_roulette_wheel(sizes, scratch, fitness, statistics.relative_fitness_sum,
                         statistics.average_fitness, wheel);
    const std::int32_t total = wheel[n - 1];
    std::int32_t* const draws = scratch.draw_buffer(n);
    with_draws(random, 1, total, [&](auto& wheel_values) {
        for (std::int32_t k = 0; k < n; ++k)
            draws[k] = wheel_values.next();
    });
    const auto copy_parent = [&](std::int32_t k, std::int32_t parent) {
        copy_parent_row(sizes, parents, parents_known, children, children_known, k, parent);
    };
    const std::span<const std::int32_t> entries(wheel, static_cast<std::size_t>(n));
    const WheelOwners owners(entries);
    // The classic wheel always takes the table (its owner() counts values past it).
    if (Sizes::FIXED || owners.usable()) {
        for (std::int32_t k = 0; k < n; ++k)
            copy_parent(k, owners.owner(draws[k]));
    } else if (total > LARGEST_OWNER_TABLE) {
        for (std::int32_t k = 0; k < n; ++k)
            copy_parent(k, static_cast<std::int32_t>(
                               std::lower_bound(entries.begin(), entries.end(), draws[k]) -
                               entries.begin()));
    } else if constexpr (!Sizes::FIXED) {
        // The owner of every wheel value: the number of entries below it, counted as the
        // running sum of how many entries each value ends.
        std::vector<std::int32_t>& owner = scratch.owners;
        owner.assign(static_cast<std::size_t>(total) + 1, 0);
        for (std::int32_t i = 0; i < n; ++i)
            ++owner[static_cast<std::size_t>(wheel[i])];
        std::int32_t below = 0;
        for (std::int32_t value = 0; value <= total; ++value) {
            const std::int32_t ending = owner[value];
            owner[value] = below;
            below += ending;
        }
        for (std::int32_t k = 0; k < n; ++k)
            copy_parent(k, owner[draws[k]]);
    }
}

}  // namespace gep
