// Breeding for an experiment of any shape: the classic chain of selection and operators, with
// the experiment's counts, lengths and length tables, drawing in the same order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "evaluation/general_evaluation.hpp"
#include "experiment/experiment.hpp"
#include "random/random_source.hpp"
#include "random/stream_source.hpp"

namespace gep {

// The cumulative wheel of 10*N units: entry i is (q_i + entry i-1) truncated, with
// q_i = (10*N*f_i) / (relative_fitness_sum * average_fitness).
std::vector<std::int32_t> build_general_wheel(const Experiment& experiment,
                                              std::span<const std::int32_t> fitness,
                                              const GeneralStatistics& statistics);

// `count` distinct chromosomes in 0..N-1 in the order drawn; a repeat uses up its draw. The
// count is tested before each draw, so 0 draws nothing.
// Compiled for the generator and for a stream of its blocks, which gives the same draws.
template <DrawSource Source>
std::vector<std::int32_t> pick_general_members(std::int32_t population, std::int32_t count,
                                               Source& random);

// The next generation's codes into `children` from the evaluated `parents` (another image):
// selection, RIS, IS, point mutation, gene transposition, one-point and gene recombination.
template <DrawSource Source>
void breed_general(const Experiment& experiment, std::span<const std::int32_t> parents,
                   std::span<const std::int32_t> fitness, const GeneralStatistics& statistics,
                   std::span<std::int32_t> children, Source& random);

}  // namespace gep
