// The breeding operators on the classic image, as the classic tests drive them: the operators
// over the classic sizes, given a population's codes and, when followed, what is known of them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "breeding/breeding.hpp"
#include "genome/population.hpp"

namespace gep {

using RouletteWheel = std::array<std::int32_t, POPULATION_SIZE>;
inline constexpr std::int32_t SELECTION_DRAW_COUNT = POPULATION_SIZE;
inline constexpr std::int32_t MUTATION_POINT_COUNT = FixedSizes::mutation_points();

// Breeding one population into itself, as tests and benchmarks that follow a population over
// generations need it; the engine breeds between two images instead.
template <typename Source>
void breed_in_place(Population& population, const FitnessTable& fitness,
                    const PopulationStatistics& statistics, Source& random) {
    const auto parents = std::make_unique<CodeImage>(population.codes);
    breed_codes(*parents, fitness, statistics, population.codes, random);
    translate_codes(population.codes, population.symbols);
    population.known = NOTHING_KNOWN;
}

// A classic operator's place: its scratch lists and the image it works on.
struct ClassicPlace {
    FixedSizes::Scratch scratch{};
    BreedingPlace<FixedSizes> at(CodeImage& codes, GeneKnowledge* known = nullptr) {
        static constexpr FixedSizes SIZES;
        return {SIZES, scratch, codes.data(), known != nullptr ? known->data() : nullptr};
    }
};

inline RouletteWheel build_roulette_wheel(const FitnessTable& fitness,
                                          const PopulationStatistics& statistics) {
    FixedSizes::Scratch scratch{};
    RouletteWheel wheel;
    build_roulette_wheel(FixedSizes{}, scratch, fitness.data(), statistics.relative_fitness_sum,
                         statistics.average_fitness, wheel.data());
    return wheel;
}

template <DrawSource Source>
void select_by_roulette(const FitnessTable& fitness, const PopulationStatistics& statistics,
                        const CodeImage& parents, CodeImage& children, Source& random) {
    FixedSizes::Scratch scratch{};
    select_by_roulette(FixedSizes{}, scratch, fitness.data(), statistics, parents.data(), nullptr,
                       children.data(), nullptr, random);
}

template <std::size_t Count, DrawSource Source>
std::array<std::int32_t, Count> pick_distinct_members(Source& random) {
    FixedSizes::Scratch scratch{};
    const auto picks = pick_distinct(FixedSizes{}, scratch, Count, random);
    std::array<std::int32_t, Count> list;
    std::copy(picks.begin(), picks.end(), list.begin());
    return list;
}

#define GEP_CLASSIC_OPERATOR(name)                                                \
    template <DrawSource Source>                                                  \
    void name(CodeImage& codes, Source& random, GeneKnowledge* known = nullptr) { \
        ClassicPlace place;                                                       \
        name(place.at(codes, known), random);                                     \
    }
GEP_CLASSIC_OPERATOR(ris_transposition)
GEP_CLASSIC_OPERATOR(is_transposition)
GEP_CLASSIC_OPERATOR(point_mutation)
GEP_CLASSIC_OPERATOR(gene_transposition)
GEP_CLASSIC_OPERATOR(one_point_recombination)
GEP_CLASSIC_OPERATOR(gene_recombination)
#undef GEP_CLASSIC_OPERATOR

}  // namespace gep
