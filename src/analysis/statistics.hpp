// The statistics a study reports: success rate with its uncertainty, the cumulative probability
// of success per generation and the computational effort.
//
// The room of what is learnt from studies: the mathematics here, the summary's table, JSON and
// plot beside it. It reads the study's counts and files and writes only its own outputs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "genome/genome.hpp"
#include "study/study_counts.hpp"
#include "study/study_files.hpp"

namespace gep {

// The probability of success the effort is computed for.
inline constexpr double EFFORT_TARGET_FAILURE = 0.01;
// The two-sided 95% normal quantile, for the Wilson interval.
inline constexpr double Z_95 = 1.959963984540054;

// Every figure that is a share of runs is empty when there are no runs: 0 would be a finding.
struct StudySummary {
    SeedIntervals seeds;  // the seeds, when the caller knows them
    std::int64_t seed_count = 0;
    std::int64_t runs = 0;
    std::int64_t solved_runs = 0;
    std::optional<double> success_rate;
    std::optional<double> success_rate_sd;  // empty for fewer than two seeds
    std::optional<double> ci95_low;
    std::optional<double> ci95_high;
    // P(i) and I(i), one per generation (none without runs); I(i) is empty at P(i) = 0.
    std::vector<double> cumulative_success;
    std::vector<std::optional<std::int64_t>> effort_curve;
    std::optional<std::int64_t> effort;
    std::optional<std::int32_t> effort_generation;
    // Runs whose solution is the experiment's target formula itself; only for an experiment that
    // names one, and only where the runs' chromosomes were read.
    std::optional<std::int64_t> recovered_runs;
};

// Wilson score interval of `successes` out of `trials` (trials > 0).
std::pair<double, double> wilson_interval(std::int64_t successes, std::int64_t trials);

// Independent runs needed to succeed with probability 0.99, when one run succeeds with
// probability `successes` / `trials` (> 0): ceil(ln(0.01) / ln(1 - P)), 1 when P = 1.
std::int64_t runs_required(std::int64_t successes, std::int64_t trials);

// The summary of the counts; the effort counts `population` individuals per generation.
StudySummary summarize_counts(const StudyCounts& counts, std::int64_t population = 60);

}  // namespace gep
