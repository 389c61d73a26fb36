// The one generator every random decision comes from; its order of draws defines an experiment.
//
// The room of randomness: the generator with its reference draw `random_in_range`, and
// (stream_source.hpp) the same draws read from blocks of values, as breeding reads them.
#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstdint>

namespace gep {

inline constexpr std::uint32_t LCG_MULTIPLIER = 214013u;
inline constexpr std::uint32_t LCG_INCREMENT = 2531011u;

class RandomSource {
  public:
    explicit RandomSource(std::uint32_t seed) : state_(seed) {}

    std::int32_t next_random() {
        state_ = state_ * LCG_MULTIPLIER + LCG_INCREMENT;
        return static_cast<std::int32_t>((state_ >> 16) & 0x7FFFu);
    }

    // The reduction is chosen by the upper bound alone; every attempt, rejected or not, takes
    // exactly one value (two above 32768), which is what keeps later draws in step.
    std::int32_t random_in_range(std::int32_t low, std::int32_t high) {
        assert(low <= high && high >= 0);
        if (high > 32768) return draw_wide(low, high);
        if (high <= 9) return draw_modulo<10>(low, high);
        if (high <= 99) return draw_modulo<100>(low, high);
        if (high <= 999) return draw_modulo<1000>(low, high);
        if (high <= 9999) return draw_modulo<10000>(low, high);
        return draw_modulo<32768>(low, high);
    }

    std::uint32_t state() const { return state_; }
    void set_state(std::uint32_t state) { state_ = state; }

  private:
    template <std::int32_t Modulus>
    std::int32_t draw_modulo(std::int32_t low, std::int32_t high) {
        const auto span = static_cast<std::uint32_t>(high - low);
        for (;;) {
            // next_random is below 32768, so the last band needs no reduction.
            const std::int32_t n = next_random() % Modulus;
            if (static_cast<std::uint32_t>(n - low) <= span) return n;
        }
    }

    // Above one value's range, two values make one number of 30 bits, reduced modulo the
    // smallest power of ten above `high`.
    std::int32_t draw_wide(std::int32_t low, std::int32_t high) {
        std::int64_t modulus = 10;
        while (modulus <= high)
            modulus *= 10;
        const auto span = static_cast<std::uint64_t>(std::int64_t{high} - low);
        for (;;) {
            const std::int64_t u = next_random();
            const std::int64_t v = next_random();
            const std::int64_t n = (u * 32768 + v) % modulus;
            if (static_cast<std::uint64_t>(n - low) <= span) return static_cast<std::int32_t>(n);
        }
    }

    std::uint32_t state_;
};

// Anything that gives draws as random_in_range does: the generator, a stream of its blocks, or a
// scripted source in tests. The operators take any of them.
template <typename Source>
concept DrawSource = requires(Source& source, std::int32_t bound) {
    { source.random_in_range(bound, bound) } -> std::same_as<std::int32_t>;
};

}  // namespace gep
