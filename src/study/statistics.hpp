// The statistics a study reports: success rate with its uncertainty, the cumulative probability
// of success per generation and the computational effort.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "genome/genome.hpp"

namespace gep {

// Integer counts only, so the summary of shards merged in any order is the summary of the whole.
struct StudyCounts {
    std::int64_t experiments = 0;
    // experiments_by_solved[k]: experiments with k solved runs.
    std::array<std::int64_t, RUN_COUNT + 1> experiments_by_solved{};
    // solved_at[i]: runs whose first perfect generation was i.
    std::array<std::int64_t, GENERATION_COUNT> solved_at{};

    // One experiment, given the solved generation of each of its runs (-1: never solved).
    void add_experiment(std::span<const std::int32_t, RUN_COUNT> solved_generations);
    void merge(const StudyCounts& other);
    std::int64_t runs() const { return experiments * RUN_COUNT; }
    std::int64_t solved_runs() const;
};

// Runs per generation of the effort measure: the population size.
inline constexpr std::int64_t EFFORT_POPULATION = POPULATION_SIZE;
// The probability of success the effort is computed for.
inline constexpr double EFFORT_TARGET_FAILURE = 0.01;
// The two-sided 95% normal quantile, for the Wilson interval.
inline constexpr double Z_95 = 1.959963984540054;

struct StudySummary {
    std::int64_t experiments = 0;
    std::int64_t runs = 0;
    std::int64_t solved_runs = 0;
    double success_rate = 0.0;
    std::optional<double> success_rate_sd;  // empty for fewer than two experiments
    double ci95_low = 0.0;
    double ci95_high = 0.0;
    std::array<double, GENERATION_COUNT> cumulative_success{};  // P(i)
    std::array<std::optional<std::int64_t>, GENERATION_COUNT>
        effort_curve{};  // I(i); empty at P(i) = 0
    std::optional<std::int64_t> effort;
    std::optional<std::int32_t> effort_generation;
};

// Wilson score interval of `successes` out of `trials` (trials > 0).
std::pair<double, double> wilson_interval(std::int64_t successes, std::int64_t trials);

// Independent runs needed to succeed with probability 0.99, when one run succeeds with
// probability `successes` / `trials` (> 0): ceil(ln(0.01) / ln(1 - P)), 1 when P = 1.
std::int64_t runs_required(std::int64_t successes, std::int64_t trials);

StudySummary summarize_counts(const StudyCounts& counts);

// The summary as a short aligned table for the console.
void write_summary_table(const StudySummary& summary, std::ostream& out);

// The summary as JSON text (keys as in the table, null where a figure is empty).
std::string summary_json(const StudySummary& summary);

}  // namespace gep
