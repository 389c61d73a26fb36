// What creation, breeding and fitness read of an experiment's sizes, in two forms: fixed (the
// classic sizes, known at compile time, so that loops unroll and rows move as fixed-size chunks)
// and run-time (read once from the plan). Whatever is written over sizes is written once, over
// either form; sizes_form (plan.hpp) decides which one an experiment takes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "genome/genome.hpp"
#include "genome/plan.hpp"

namespace gep {

// The classic experiment's sizes, every one a constant.
struct FixedSizes {
    static constexpr bool FIXED = true;
    static constexpr std::int32_t population() { return POPULATION_SIZE; }
    static constexpr std::int32_t genes() { return GENES_PER_CHROMOSOME; }
    static constexpr std::int32_t head() { return HEAD_LENGTH; }
    static constexpr std::int32_t gene_length() { return GENE_LENGTH; }
    static constexpr std::int32_t length() { return CHROMOSOME_LENGTH; }
    static constexpr std::int32_t functions() { return FUNCTION_COUNT; }
    static constexpr std::int32_t terminals() { return TERMINAL_COUNT; }
    static constexpr std::int32_t symbols() { return SYMBOL_COUNT; }
    static constexpr bool in_head(std::int32_t position) {
        static_assert(CHROMOSOME_LENGTH % GENE_LENGTH == 0);  // a gene's offset is p mod 15
        return static_cast<std::uint32_t>(position) % GENE_LENGTH < HEAD_LENGTH;
    }
    static constexpr std::int32_t roulette_scale() { return 10 * POPULATION_SIZE; }

    static constexpr std::int32_t ris_count() { return 6; }
    static constexpr std::int32_t is_count() { return 6; }
    static constexpr std::int32_t mutation_points() { return 120; }
    static constexpr std::int32_t inversion_count() { return 0; }
    static constexpr std::int32_t gene_transposition_count() { return 6; }
    static constexpr std::int32_t one_point_pairs() { return 3; }
    static constexpr std::int32_t two_point_pairs() { return 0; }
    static constexpr std::int32_t gene_recombination_pairs() { return 21; }
    static constexpr std::span<const std::int32_t> ris_lengths() { return RIS_LENGTH_TABLE; }
    static constexpr std::span<const std::int32_t> is_lengths() { return IS_LENGTH_TABLE; }
    static constexpr std::int32_t largest_is_length() { return 3; }
    static constexpr std::int32_t tournament_size() { return 0; }

    // The lists breeding fills, on the stack.
    struct Scratch {
        static constexpr std::size_t MOST_PICKS = 2 * 21;
        std::array<std::int32_t, MOST_PICKS> picks;
        std::array<std::int32_t, 120> positions;
        std::array<std::int32_t, POPULATION_SIZE> wheel;
        std::array<std::int32_t, POPULATION_SIZE> draws;
        std::array<double, POPULATION_SIZE> shares;
        std::array<std::uint32_t, POPULATION_SIZE> guesses;
        std::int32_t* pick_buffer(std::int32_t) { return picks.data(); }
        std::int32_t* position_buffer(std::int32_t) { return positions.data(); }
        std::int32_t* wheel_buffer(std::int32_t) { return wheel.data(); }
        std::int32_t* draw_buffer(std::int32_t) { return draws.data(); }
        double* share_buffer(std::int32_t) { return shares.data(); }
        std::uint32_t* guess_buffer(std::int32_t) { return guesses.data(); }
    };
};

// Any experiment's sizes, read once.
class RunTimeSizes {
  public:
    static constexpr bool FIXED = false;
    explicit RunTimeSizes(const EnginePlan& plan);

    std::int32_t population() const { return population_; }
    std::int32_t genes() const { return genes_; }
    std::int32_t head() const { return head_; }
    std::int32_t gene_length() const { return gene_length_; }
    std::int32_t length() const { return length_; }
    std::int32_t functions() const { return functions_; }
    std::int32_t terminals() const { return terminals_; }
    std::int32_t symbols() const { return functions_ + terminals_; }
    // A table: mutation asks this of every drawn position, and it spares two divisions.
    bool in_head(std::int32_t position) const {
        return in_head_[static_cast<std::size_t>(position)] != 0;
    }
    std::int64_t roulette_scale() const { return 10 * std::int64_t{population_}; }

    std::int32_t ris_count() const { return plan_.ris_count; }
    std::int32_t is_count() const { return plan_.is_count; }
    std::int32_t mutation_points() const { return plan_.mutation_points; }
    std::int32_t inversion_count() const { return plan_.inversion_count; }
    std::int32_t gene_transposition_count() const { return plan_.gene_transposition_count; }
    std::int32_t one_point_pairs() const { return plan_.one_point_pairs; }
    std::int32_t two_point_pairs() const { return plan_.two_point_pairs; }
    std::int32_t gene_recombination_pairs() const { return plan_.gene_recombination_pairs; }
    std::span<const std::int32_t> ris_lengths() const { return plan_.ris_lengths; }
    std::span<const std::int32_t> is_lengths() const { return plan_.is_lengths; }
    std::int32_t largest_is_length() const { return plan_.largest_is_length; }
    std::int32_t tournament_size() const { return plan_.tournament_size; }

    // The lists breeding fills, grown to what is asked and kept from one generation to the next.
    struct Scratch {
        std::vector<std::int32_t> picks, positions, wheel, draws, owners;
        std::vector<double> shares;
        std::vector<std::uint32_t> guesses;
        std::vector<std::uint64_t> taken;    // one bit per chromosome
        std::vector<SymbolCode> transposon;  // on its way into a head
        template <typename T>
        static T* grown(std::vector<T>& list, std::int32_t count) {
            if (list.size() < static_cast<std::size_t>(count))
                list.resize(static_cast<std::size_t>(count));
            return list.data();
        }
        std::int32_t* pick_buffer(std::int32_t count) { return grown(picks, count); }
        std::int32_t* position_buffer(std::int32_t count) { return grown(positions, count); }
        std::int32_t* wheel_buffer(std::int32_t count) { return grown(wheel, count); }
        std::int32_t* draw_buffer(std::int32_t count) { return grown(draws, count); }
        double* share_buffer(std::int32_t count) { return grown(shares, count); }
        std::uint32_t* guess_buffer(std::int32_t count) { return grown(guesses, count); }
    };

  private:
    const EnginePlan& plan_;
    std::int32_t population_, genes_, head_, gene_length_, length_, functions_, terminals_;
    std::vector<char> in_head_;  // per image position
};

// A run-time image of N x L codes and its spare codes.
inline std::size_t image_size(const EnginePlan& plan) {
    return static_cast<std::size_t>(plan.image_length) + IMAGE_SPARE;
}

}  // namespace gep
