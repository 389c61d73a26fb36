// The generator read in blocks of values: the same draws as random_in_range, from one stream.
#pragma once

#include <emmintrin.h>  // SSE2 is part of every x86-64 processor: the baseline
#include <immintrin.h>  // AVX2, only in the kernels compiled for it and chosen at run time

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

#include "random/kernel_choice.hpp"
#include "random/random_source.hpp"

namespace gep {

// k steps of the generator as one multiply-add: state * multiplier + increment.
struct Jump {
    std::uint32_t multiplier;
    std::uint32_t increment;
};

inline constexpr std::int32_t BLOCK_VALUES = 64;

inline constexpr std::array<Jump, BLOCK_VALUES + 1> JUMPS = [] {
    std::array<Jump, BLOCK_VALUES + 1> jumps{};
    jumps[0] = {1, 0};
    for (std::size_t k = 1; k < jumps.size(); ++k) {
        jumps[k] = {jumps[k - 1].multiplier * LCG_MULTIPLIER,
                    jumps[k - 1].increment * LCG_MULTIPLIER + LCG_INCREMENT};
    }
    return jumps;
}();

// n modulo a band's modulus, for n below 32768, as n - q * modulus with q = (n * factor) >> 16
// >> shift; the last band has factor 0, so q = 0.
struct Reduction {
    std::uint16_t modulus;
    std::uint16_t factor;
    std::uint16_t shift;
};

// The factors and shifts that make the reduction exact for every value below 32768; a test
// checks every value of every band, so the build need not.
inline constexpr std::array<Reduction, 5> REDUCTIONS = {
    Reduction{10, 26215, 2}, Reduction{100, 5243, 3}, Reduction{1000, 33555, 9},
    Reduction{10000, 6711, 10}, Reduction{0, 0, 0}};

// The band random_in_range reduces by for an upper bound of at most 32767.
constexpr std::size_t band_of(std::int32_t high) {
    return high <= 9 ? 0 : high <= 99 ? 1 : high <= 999 ? 2 : high <= 9999 ? 3 : 4;
}

constexpr std::int32_t reduce(const Reduction& reduction, std::uint32_t n) {
    const std::uint32_t q = ((n * reduction.factor) >> 16) >> reduction.shift;
    return static_cast<std::int32_t>(n - q * reduction.modulus);
}

constexpr std::uint32_t step_state(std::uint32_t state, std::int32_t k) {
    const Jump& jump = JUMPS[static_cast<std::size_t>(k)];
    return state * jump.multiplier + jump.increment;
}

constexpr std::uint32_t value_of_state(std::uint32_t state) {
    return (state >> 16) & 0x7FFFu;
}

// The jumps of a block's values 1 .. 64 steps after its start, lane by lane.
struct LaneJumps {
    alignas(32) std::array<std::uint32_t, BLOCK_VALUES> multiplier;
    alignas(32) std::array<std::uint32_t, BLOCK_VALUES> increment;
};

inline constexpr LaneJumps LANE_JUMPS = [] {
    LaneJumps lanes{};
    for (std::size_t k = 0; k < BLOCK_VALUES; ++k) {
        lanes.multiplier[k] = JUMPS[k + 1].multiplier;
        lanes.increment[k] = JUMPS[k + 1].increment;
    }
    return lanes;
}();

using BlockValues = std::array<std::int16_t, BLOCK_VALUES>;

// The generator's values i + 1 .. i + 4 steps after `start` (in every lane), i a multiple of 4
// below BLOCK_VALUES. SSE2 multiplies only the even lanes, 32 x 32 -> 64 bits, so the odd
// lanes' multipliers are shifted down to meet the start.
inline __m128i four_values_after(__m128i start, std::size_t i) {
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(&LANE_JUMPS.multiplier[i]));
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(&LANE_JUMPS.increment[i]));
    const __m128i even = _mm_mul_epu32(start, m);
    const __m128i odd = _mm_mul_epu32(start, _mm_srli_epi64(m, 32));
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(product, c), 16), _mm_set1_epi32(0x7FFF));
}

// The 64 values after the generator state `start`, in SSE2 lanes.
inline void fill_block_sse2(std::uint32_t start, BlockValues& values) {
    const __m128i starts = _mm_set1_epi32(static_cast<std::int32_t>(start));
    for (std::size_t i = 0; i < BLOCK_VALUES; i += 8) {
        _mm_store_si128(
            reinterpret_cast<__m128i*>(&values[i]),
            _mm_packs_epi32(four_values_after(starts, i), four_values_after(starts, i + 4)));
    }
}

// The same eight at a time in AVX2 lanes, which multiply all eight 32-bit lanes at once (low
// halves, as the generator's arithmetic modulo 2^32 wants).
__attribute__((target("avx2"))) inline __m256i eight_values_after(__m256i start, std::size_t i) {
    const __m256i m =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&LANE_JUMPS.multiplier[i]));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(&LANE_JUMPS.increment[i]));
    return _mm256_and_si256(
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(start, m), c), 16),
        _mm256_set1_epi32(0x7FFF));
}

__attribute__((target("avx2"))) inline void fill_block_avx2(std::uint32_t start,
                                                            BlockValues& values) {
    const __m256i starts = _mm256_set1_epi32(static_cast<std::int32_t>(start));
    for (std::size_t i = 0; i < BLOCK_VALUES; i += 16) {
        // Packing works within 128-bit halves; the permutation puts the values back in order.
        const __m256i packed =
            _mm256_packs_epi32(eight_values_after(starts, i), eight_values_after(starts, i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&values[i]),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
}

// A block's values reduced in a band (see Reduction) into `reduced`, sixteen at a time.
__attribute__((target("avx2"))) inline void reduce_block_avx2(const BlockValues& values,
                                                              const Reduction& reduction,
                                                              std::int16_t* reduced) {
    const __m256i factor = _mm256_set1_epi16(static_cast<std::int16_t>(reduction.factor));
    const __m128i shift = _mm_cvtsi32_si128(reduction.shift);
    const __m256i modulus = _mm256_set1_epi16(static_cast<std::int16_t>(reduction.modulus));
    for (std::size_t i = 0; i < BLOCK_VALUES; i += 16) {
        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&values[i]));
        const __m256i q = _mm256_srl_epi16(_mm256_mulhi_epu16(n, factor), shift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(reduced + i),
                            _mm256_sub_epi16(n, _mm256_mullo_epi16(q, modulus)));
    }
}

// Bit i: reduced[i] lies in low .. high, for the 64 values of a block, 32 at a time.
__attribute__((target("avx2"))) inline std::uint64_t block_mask_avx2(const std::int16_t* reduced,
                                                                     std::int32_t low,
                                                                     std::int32_t high) {
    const __m256i lows = _mm256_set1_epi16(static_cast<std::int16_t>(low));
    const __m256i highs = _mm256_set1_epi16(static_cast<std::int16_t>(high));
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < BLOCK_VALUES; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reduced + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reduced + i + 16));
        const __m256i rejected_a =
            _mm256_or_si256(_mm256_cmpgt_epi16(lows, a), _mm256_cmpgt_epi16(a, highs));
        const __m256i rejected_b =
            _mm256_or_si256(_mm256_cmpgt_epi16(lows, b), _mm256_cmpgt_epi16(b, highs));
        // Packing works within 128-bit halves; the permutation puts the bytes back in order.
        const __m256i rejected = _mm256_permute4x64_epi64(
            _mm256_packs_epi16(rejected_a, rejected_b), _MM_SHUFFLE(3, 1, 2, 0));
        const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(rejected));
        mask |= static_cast<std::uint64_t>(~bits) << i;
    }
    return mask;
}

// Draws from `draws` until a value other than `value` comes; the repeats use up their draws.
template <typename Draws>
std::int32_t draw_other_than(Draws& draws, std::int32_t value) {
    std::int32_t drawn;
    do {
        drawn = draws.next();
    } while (drawn == value);
    return drawn;
}

// Draws in low .. high one after another. The program's source takes them from blocks of values
// (below); any other source (a scripted one in tests) is asked once a draw.
template <typename Source>
class DrawsInRange {
  public:
    DrawsInRange(Source& source, std::int32_t low, std::int32_t high)
        : source_(source), low_(low), high_(high) {}
    std::int32_t next() { return source_.random_in_range(low_, high_); }
    // Draws until a value other than `value` comes; the repeats use up their draws.
    std::int32_t next_other_than(std::int32_t value) { return draw_other_than(*this, value); }

  private:
    Source& source_;
    std::int32_t low_, high_;
};

// The program's generator read in blocks: the next 64 values are computed at once and every
// draw takes them in order, so one block serves draws of any bounds. The block's values are
// reduced once for each band a draw asks for. A single draw then tests eight reduced values at a
// time from where the last draw stopped, with no chain of steps and no mispredicted branch per
// rejected value; a run of draws with equal bounds (DrawsInRange) tests the rest of the block at
// once. Each draw is exactly the value random_in_range would return with the generator state
// then. The source is put in step when this ends, and must not be drawn from directly before
// that.
class StreamSource {
  public:
    explicit StreamSource(RandomSource& source, Kernels kernels = chosen_kernels())
        : source_(source), block_start_(source.state()), avx2_(kernels == Kernels::Avx2) {
        fill_block();
    }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    ~StreamSource() { source_.set_state(step_state(block_start_, used_)); }

    std::int32_t random_in_range(std::int32_t low, std::int32_t high) {
        if (low < 0 || low > high || high > 32767) {
            // Outside the bands a block can hold: the source itself, then a fresh block.
            source_.set_state(step_state(block_start_, used_));
            const std::int32_t result = source_.random_in_range(low, high);
            block_start_ = source_.state();
            used_ = 0;
            fill_block();
            return result;
        }
        const std::size_t band = band_of(high);
        for (;;) {
            const std::int16_t* const reduced = reduced_values(band);
            while (used_ < BLOCK_VALUES) {
                const std::int32_t left = BLOCK_VALUES - used_;
                const std::uint32_t accepted = accepted_eight(reduced + used_, low, high) &
                                               (left >= 8 ? 0xFFu : (1u << left) - 1);
                if (accepted != 0) {
                    used_ += std::countr_zero(accepted) + 1;
                    return reduced[used_ - 1];
                }
                used_ += 8;
            }
            next_block();
        }
    }

  private:
    friend class DrawsInRange<StreamSource>;

    void next_block() {
        block_start_ = step_state(block_start_, BLOCK_VALUES);
        used_ = 0;
        fill_block();
    }

    void fill_block() {
        reduced_bands_ = 0;
        if (avx2_) {
            fill_block_avx2(block_start_, values_);
        } else {
            fill_block_sse2(block_start_, values_);
        }
    }

    // The block's values reduced in a band, computed at the first draw that needs them.
    const std::int16_t* reduced_values(std::size_t band) {
        auto& reduced = reduced_[band];
        if ((reduced_bands_ >> band & 1) != 0) return reduced.data();
        reduced_bands_ |= 1u << band;
        const Reduction& reduction = REDUCTIONS[band];
        if (avx2_) {
            reduce_block_avx2(values_, reduction, reduced.data());
            return reduced.data();
        }
        const __m128i factor = _mm_set1_epi16(static_cast<std::int16_t>(reduction.factor));
        const __m128i shift = _mm_cvtsi32_si128(reduction.shift);
        const __m128i modulus = _mm_set1_epi16(static_cast<std::int16_t>(reduction.modulus));
        for (std::size_t i = 0; i < BLOCK_VALUES; i += 8) {
            const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(&values_[i]));
            const __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(n, factor), shift);
            _mm_store_si128(reinterpret_cast<__m128i*>(&reduced[i]),
                            _mm_sub_epi16(n, _mm_mullo_epi16(q, modulus)));
        }
        return reduced.data();
    }

    // Bit k: reduced[k] lies in low .. high.
    static std::uint32_t accepted_eight(const std::int16_t* reduced, std::int32_t low,
                                        std::int32_t high) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reduced));
        const __m128i rejected =
            _mm_or_si128(_mm_cmplt_epi16(r, _mm_set1_epi16(static_cast<std::int16_t>(low))),
                         _mm_cmpgt_epi16(r, _mm_set1_epi16(static_cast<std::int16_t>(high))));
        const auto bits =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(rejected, rejected)));
        return ~bits & 0xFFu;
    }

    RandomSource& source_;
    std::uint32_t block_start_;
    std::int32_t used_ = 0;  // values of the block consumed so far
    bool avx2_;
    alignas(16) BlockValues values_{};
    // Per band, with eight more entries that are masked off, so that a load of eight from any
    // position in the block stays in the array.
    alignas(
        16) std::array<std::array<std::int16_t, BLOCK_VALUES + 8>, REDUCTIONS.size()> reduced_{};
    std::uint32_t reduced_bands_ = 0;  // bit b: reduced_[b] holds this block's values
};

// A run of draws with equal bounds from the stream: the acceptance of the block's values is
// tested once, and each draw takes the lowest accepted value left. The stream is in step after
// every draw; it must not be drawn from otherwise while the run lasts.
template <>
class DrawsInRange<StreamSource> {
  public:
    DrawsInRange(StreamSource& stream, std::int32_t low, std::int32_t high)
        : stream_(stream), band_(band_of(high)), low_(low), high_(high) {
        assert(0 <= low && low <= high && high <= 32767);
        accepted_ = acceptance_mask() &
                    (stream_.used_ >= BLOCK_VALUES ? 0 : ~std::uint64_t{0} << stream_.used_);
    }
    DrawsInRange(const DrawsInRange&) = delete;
    DrawsInRange& operator=(const DrawsInRange&) = delete;

    std::int32_t next() {
        while (accepted_ == 0) {
            stream_.next_block();
            accepted_ = acceptance_mask();
        }
        const auto i = static_cast<std::int32_t>(std::countr_zero(accepted_));
        accepted_ &= accepted_ - 1;
        stream_.used_ = i + 1;
        return reduced_[i];
    }

    // Draws until a value other than `value` comes; the repeats use up their draws. Without a
    // branch on the repeats: the block's accepted values equal to each possible value are known
    // as masks, so the draw is the lowest accepted value outside the one for `value`.
    std::int32_t next_other_than(std::int32_t value) {
        if (high_ - low_ >= static_cast<std::int32_t>(EQUAL_RANGE))
            return draw_other_than(*this, value);
        const auto offset = static_cast<std::uint32_t>(value - low_);
        const std::size_t slot = offset < EQUAL_RANGE ? offset + 1 : 0;
        if (!equal_known_) find_equal_values();
        std::uint64_t candidates = accepted_ & ~equal_[slot];
        while (candidates == 0) {
            stream_.next_block();
            accepted_ = acceptance_mask();
            find_equal_values();
            candidates = accepted_ & ~equal_[slot];
        }
        const auto i = static_cast<std::int32_t>(std::countr_zero(candidates));
        accepted_ &= ~((std::uint64_t{2} << i) - 1);
        stream_.used_ = i + 1;
        return reduced_[i];
    }

  private:
    static constexpr std::size_t EQUAL_RANGE = 8;

    // Bit i: the block's value i lies in low .. high.
    std::uint64_t block_mask(std::int32_t low, std::int32_t high) const {
        if (stream_.avx2_) return block_mask_avx2(reduced_, low, high);
        std::uint64_t mask = 0;
        for (std::int32_t i = 0; i < BLOCK_VALUES; i += 8) {
            mask |=
                static_cast<std::uint64_t>(StreamSource::accepted_eight(reduced_ + i, low, high))
                << i;
        }
        return mask;
    }

    // Bit i: the block's value i is accepted.
    std::uint64_t acceptance_mask() {
        reduced_ = stream_.reduced_values(band_);
        equal_known_ = false;
        return block_mask(low_, high_);
    }

    // For a range of at most EQUAL_RANGE values, the block's values equal to each of them, in
    // equal_[1 + value - low]; equal_[0] stays empty. Only draws other than a value need them.
    void find_equal_values() {
        for (std::int32_t v = low_; v <= high_; ++v)
            equal_[static_cast<std::size_t>(v - low_) + 1] = block_mask(v, v);
        equal_known_ = true;
    }

    StreamSource& stream_;
    std::size_t band_;
    std::int32_t low_, high_;
    std::uint64_t accepted_ = 0;
    const std::int16_t* reduced_ = nullptr;
    std::array<std::uint64_t, EQUAL_RANGE + 1> equal_{};
    bool equal_known_ = false;  // equal_ is for the current block
};

// A run drawn straight from the program's source goes through a stream of its own, which puts
// the source in step when the run ends.
template <>
class DrawsInRange<RandomSource> {
  public:
    DrawsInRange(RandomSource& source, std::int32_t low, std::int32_t high,
                 Kernels kernels = chosen_kernels())
        : stream_(source, kernels), draws_(stream_, low, high) {}
    std::int32_t next() { return draws_.next(); }
    std::int32_t next_other_than(std::int32_t value) { return draws_.next_other_than(value); }

  private:
    StreamSource stream_;
    DrawsInRange<StreamSource> draws_;
};

}  // namespace gep
