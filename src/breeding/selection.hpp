// Roulette-wheel selection and the sampling of distinct chromosomes the operators share.
//
// The operators are templates over their source of draws so that tests can script the draws;
// the program instantiates them with RandomSource alone, without any indirection.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "evaluation/fitness.hpp"
#include "genome/genome.hpp"
#include "random/stream_source.hpp"

namespace gep {

inline constexpr std::int32_t ROULETTE_SCALE = 600;
inline constexpr std::int32_t SELECTION_DRAW_COUNT = 60;

using RouletteWheel = std::array<std::int32_t, POPULATION_SIZE>;

template <std::size_t Count>
using PickList = std::array<std::int32_t, Count>;

// The wheel is built operation by operation in doubles; every entry is truncated after its
// addition, so slots can come out one unit narrower than the exact share.
inline RouletteWheel build_roulette_wheel(const FitnessTable& fitness,
                                          const PopulationStatistics& statistics) {
    const double divisor = statistics.relative_fitness_sum * statistics.average_fitness;
    // The divisions are independent and go two to a register.
    std::array<double, POPULATION_SIZE> shares;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        shares[i] = static_cast<double>(ROULETTE_SCALE * fitness[i]) / divisor;

    // Each entry is the previous one plus its share, truncated: a chain of conversions. Adding a
    // share to a whole number truncates to that number plus the share's whole part unless the
    // sum rounds up across a whole number, so the entries are first guessed by an integer
    // running sum of whole parts, and every step of the chain is then checked independently.
    // Unsigned, so that a wild guess wraps instead of overflowing; the check then refuses it.
    std::array<std::uint32_t, POPULATION_SIZE> guess;
    std::array<std::int32_t, POPULATION_SIZE> whole;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i)
        whole[i] = static_cast<std::int32_t>(shares[i]);
    std::uint32_t running = 0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        running += static_cast<std::uint32_t>(whole[i]);
        guess[i] = running;
    }
    RouletteWheel wheel;
    std::uint32_t wrong = 0;
    for (std::int32_t i = 0; i < POPULATION_SIZE; ++i) {
        const auto before = static_cast<std::int32_t>(i == 0 ? 0 : guess[i - 1]);
        wheel[i] = static_cast<std::int32_t>(guess[i]);
        wrong |=
            static_cast<std::uint32_t>(static_cast<std::int32_t>(shares[i] + before)) ^ guess[i];
    }
    if (wrong == 0) return wheel;

    wheel[0] = static_cast<std::int32_t>(shares[0]);
    for (std::int32_t i = 1; i < POPULATION_SIZE; ++i)
        wheel[i] = static_cast<std::int32_t>(shares[i] + wheel[i - 1]);
    return wheel;
}

// The chromosome that owns wheel value d: the lowest one whose entry is at least d. Inline, as
// selection asks it sixty times in a row.
inline std::int32_t wheel_owner(const RouletteWheel& wheel, std::int32_t d) {
    // The wheel never decreases, so the owner's index is the number of entries below d; counting
    // them has no branch to mispredict, unlike a binary search.
    std::int32_t below = 0;
    for (const std::int32_t entry : wheel)
        below += entry < d;
    // Draws never exceed the last entry; clamp all the same so a bad draw cannot index past it.
    return below < POPULATION_SIZE ? below : POPULATION_SIZE - 1;
}

// The owner of every wheel value, looked up in one load: selection asks sixty owners of each
// wheel, and counting the entries below each value sixty times cost more than the whole table.
// Wheels with entries outside 0 .. OWNER_TABLE_VALUES - 2 or out of order (never the classic
// experiment's, whose entries rise within the roulette's scale) are answered by wheel_owner.
class WheelOwners {
  public:
    static constexpr std::int32_t OWNER_TABLE_VALUES = 1024;

    explicit WheelOwners(const RouletteWheel& wheel);
    std::int32_t owner(std::int32_t d) const {
        if (static_cast<std::uint32_t>(d) >= filled_) return wheel_owner(wheel_, d);
        const std::int32_t below = owners_[d];
        return below < POPULATION_SIZE ? below : POPULATION_SIZE - 1;
    }

  private:
    const RouletteWheel& wheel_;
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
inline WheelOwners::WheelOwners(const RouletteWheel& wheel) : wheel_(wheel) {
    std::uint32_t unusable = static_cast<std::uint32_t>(wheel[0]) > OWNER_TABLE_VALUES - 2;
    for (std::int32_t c = 1; c < POPULATION_SIZE; ++c) {
        unusable |= static_cast<std::uint32_t>(wheel[c]) > OWNER_TABLE_VALUES - 2;
        unusable |= wheel[c] < wheel[c - 1];
    }
    if (unusable != 0) return;
    static_assert(POPULATION_SIZE < 256);
    const std::int32_t chunks = (wheel[POPULATION_SIZE - 1] + 1) / 16 + 1;
    for (std::int32_t k = 0; k < chunks; ++k)
        _mm_store_si128(reinterpret_cast<__m128i*>(owners_.data() + 16 * k), _mm_setzero_si128());
    for (std::int32_t c = 0; c < POPULATION_SIZE; ++c)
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

// Rejected repeats still use up their draw.
template <std::size_t Count, DrawSource Source>
PickList<Count> pick_distinct_members(Source& random) {
    static_assert(Count >= 1 && Count <= POPULATION_SIZE);
    static_assert(POPULATION_SIZE <= 64);
    PickList<Count> picks;  // every entry is written before it is returned
    std::uint64_t taken = 0;
    std::size_t count = 0;
    DrawsInRange members(random, 0, POPULATION_SIZE - 1);
    while (count < Count) {
        const std::int32_t r = members.next();
        const std::uint64_t bit = std::uint64_t{1} << r;
        // Written every time and kept only when new: a repeat is unpredictable, a branch on it
        // is mispredicted.
        picks[count] = r;
        count += (taken & bit) == 0;
        taken |= bit;
    }
    return picks;
}

inline SymbolCode* chromosome_row(CodeImage& codes, std::int32_t c) {
    return codes.data() + c * CHROMOSOME_LENGTH;
}

inline const SymbolCode* chromosome_row(const CodeImage& codes, std::int32_t c) {
    return codes.data() + c * CHROMOSOME_LENGTH;
}

// Codes are moved sixteen at a time: loops of one code per step cost several times more.
using CodeChunk = std::uint8_t __attribute__((vector_size(16), aligned(1)));
inline constexpr std::int32_t CHUNK_CODES = sizeof(CodeChunk) / sizeof(SymbolCode);

inline CodeChunk load_chunk(const SymbolCode* codes) {
    return *reinterpret_cast<const CodeChunk*>(codes);
}

inline void store_chunk(SymbolCode* codes, CodeChunk chunk) {
    *reinterpret_cast<CodeChunk*>(codes) = chunk;
}

// Where a row's 90 codes are read as six chunks: five after one another, the last overlapping
// the fifth so that it ends with the row.
static_assert(CHROMOSOME_LENGTH > 5 * CHUNK_CODES && CHROMOSOME_LENGTH <= 6 * CHUNK_CODES);
inline constexpr std::array<std::int32_t, 6> ROW_CHUNKS = {0,
                                                           CHUNK_CODES,
                                                           2 * CHUNK_CODES,
                                                           3 * CHUNK_CODES,
                                                           4 * CHUNK_CODES,
                                                           CHROMOSOME_LENGTH - CHUNK_CODES};

// Copies one chromosome's codes as its six chunks, all loaded before any is stored.
inline void copy_chromosome(SymbolCode* destination, const SymbolCode* source) {
    CodeChunk chunks[ROW_CHUNKS.size()];
    for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k)
        chunks[k] = load_chunk(source + ROW_CHUNKS[k]);
    for (std::size_t k = 0; k < ROW_CHUNKS.size(); ++k)
        store_chunk(destination + ROW_CHUNKS[k], chunks[k]);
}

// The codes of a gene read as one chunk; the last byte is the code after it (the spare byte
// after an image's last gene), which is kept.
static_assert(GENE_LENGTH == CHUNK_CODES - 1);
inline constexpr CodeChunk GENE_BYTES = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// Exchanges two genes that do not overlap, one chunk each: the code after each gene is kept.
inline void swap_genes(SymbolCode* a, SymbolCode* b) {
    const CodeChunk x = load_chunk(a), y = load_chunk(b);
    store_chunk(a, (y & GENE_BYTES) | (x & ~GENE_BYTES));
    store_chunk(b, (x & GENE_BYTES) | (y & ~GENE_BYTES));
}

// Selection from `parents` into `children`, two distinct images.
template <DrawSource Source>
void select_by_roulette(const FitnessTable& fitness, const PopulationStatistics& statistics,
                        const CodeImage& parents, CodeImage& children, Source& random,
                        const GeneKnowledge* parents_known = nullptr,
                        GeneKnowledge* children_known = nullptr) {
    const RouletteWheel wheel = build_roulette_wheel(fitness, statistics);
    const WheelOwners owners(wheel);
    const std::int32_t total = wheel[POPULATION_SIZE - 1];
    std::array<std::int32_t, SELECTION_DRAW_COUNT> draws;
    {
        DrawsInRange wheel_values(random, 1, total);
        for (auto& d : draws)
            d = wheel_values.next();
    }
    for (std::int32_t k = 0; k < SELECTION_DRAW_COUNT; ++k) {
        const std::int32_t parent = owners.owner(draws[k]);
        copy_chromosome(chromosome_row(children, k), chromosome_row(parents, parent));
        if (children_known != nullptr) {
            // A fixed-size memcpy is a few moves; copy_n of the same became a call to memmove.
            std::memcpy(children_known->data() + k * GENES_PER_CHROMOSOME,
                        parents_known->data() + parent * GENES_PER_CHROMOSOME,
                        GENES_PER_CHROMOSOME * sizeof(std::int32_t));
        }
    }
}

}  // namespace gep
