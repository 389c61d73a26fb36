/*
 * Turns the integer tallies of a study into its reported figures and renders them as a console
 * table or as JSON. summarize_counts reads the counts once to get the pooled success rate, the
 * spread of per-experiment rates, the Wilson interval, and, for each generation, the cumulative
 * success P(i) with the effort I(i) built from runs_required. write_summary_table and summary_json
 * only format a finished StudySummary.
 */
#include "study/statistics.hpp"

#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <numeric>

namespace gep {

void StudyCounts::add_experiment(std::span<const std::int32_t, RUN_COUNT> solved_generations) {
    std::int32_t solved = 0;
    for (const std::int32_t generation : solved_generations) {
        if (generation < 0) continue;
        ++solved;
        ++solved_at[generation];
    }
    ++experiments;
    ++experiments_by_solved[solved];
}

void StudyCounts::merge(const StudyCounts& other) {
    experiments += other.experiments;
    for (std::size_t k = 0; k < experiments_by_solved.size(); ++k)
        experiments_by_solved[k] += other.experiments_by_solved[k];
    for (std::size_t i = 0; i < solved_at.size(); ++i)
        solved_at[i] += other.solved_at[i];
}

std::int64_t StudyCounts::solved_runs() const {
    return std::accumulate(solved_at.begin(), solved_at.end(), std::int64_t{0});
}

std::pair<double, double> wilson_interval(std::int64_t successes, std::int64_t trials) {
    const double n = static_cast<double>(trials);
    // Needs trials > 0; summarize_counts guarantees it by returning before calling this when there
    // are no runs.
    const double p = static_cast<double>(successes) / n;
    const double z2 = Z_95 * Z_95;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double half = Z_95 * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    // At 0 or all successes one bound is exactly 0 or 1; rounding would leave a trace.
    return {successes == 0 ? 0.0 : centre - half, successes == trials ? 1.0 : centre + half};
}

std::int64_t runs_required(std::int64_t successes, std::int64_t trials) {
    // Covers P = 1, where ln(1 - P) would be ln 0; successes of 0 would make the divisor ln 1 = 0,
    // so callers pass only positive successes.
    if (successes >= trials) return 1;
    // 1 - P as failures / trials, which is exact where 1 - (successes / trials) may not be.
    const double failure = static_cast<double>(trials - successes) / static_cast<double>(trials);
    // Example: 5 successes in 10 trials gives ln(0.01) / ln(0.5) = -4.605 / -0.693 = 6.64, rounded
    // up to 7 runs.
    return static_cast<std::int64_t>(
        std::ceil(std::log(EFFORT_TARGET_FAILURE) / std::log(failure)));
}

StudySummary summarize_counts(const StudyCounts& counts) {
    StudySummary s;
    s.experiments = counts.experiments;
    s.runs = counts.runs();
    s.solved_runs = counts.solved_runs();
    // With no runs every figure stays at its default, which also keeps the divisions below and
    // wilson_interval away from zero trials.
    if (s.runs == 0) return s;
    s.success_rate = static_cast<double>(s.solved_runs) / static_cast<double>(s.runs);
    if (s.experiments > 1) {
        double squares = 0.0;
        for (std::size_t k = 0; k < counts.experiments_by_solved.size(); ++k) {
            // Each experiment's own rate is k / RUN_COUNT, so the sample variance is summed per
            // bucket, weighted by how many experiments solved k runs, and divided by experiments -
            // 1.
            const double deviation = static_cast<double>(k) / RUN_COUNT - s.success_rate;
            squares += static_cast<double>(counts.experiments_by_solved[k]) * deviation * deviation;
        }
        s.success_rate_sd = std::sqrt(squares / static_cast<double>(s.experiments - 1));
    }
    std::tie(s.ci95_low, s.ci95_high) = wilson_interval(s.solved_runs, s.runs);
    std::int64_t solved_so_far = 0;
    for (std::int32_t i = 0; i < GENERATION_COUNT; ++i) {
        solved_so_far += counts.solved_at[i];
        // P(i) counts a run as solved by generation i when its first perfect generation is i or
        // earlier.
        s.cumulative_success[i] = static_cast<double>(solved_so_far) / static_cast<double>(s.runs);
        if (solved_so_far == 0) continue;
        const std::int64_t effort =
            EFFORT_POPULATION * (i + 1) * runs_required(solved_so_far, s.runs);
        s.effort_curve[i] = effort;
        // A tie does not replace the stored effort, so the earliest generation with the smallest
        // effort is kept.
        if (!s.effort || effort < *s.effort) {
            s.effort = effort;
            s.effort_generation = i;
        }
    }
    return s;
}

namespace {

// A probability in the table: four decimals, "-" when there is none.
std::string figure(const std::optional<double>& value) {
    if (!value) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(4) << *value;
    return text.str();
}

}  // namespace

void write_summary_table(const StudySummary& s, std::ostream& out) {
    const auto row = [&out](const char* label, const std::string& value) {
        out << std::left << std::setw(22) << label << std::right << value << '\n';
    };
    row("experiments", std::to_string(s.experiments));
    row("runs", std::to_string(s.runs));
    row("solved runs", std::to_string(s.solved_runs));
    row("success rate", figure(s.success_rate));
    row("  sd over experiments", figure(s.success_rate_sd));
    row("  95% CI (Wilson)", figure(s.ci95_low) + " .. " + figure(s.ci95_high));
    row("effort E", s.effort ? std::to_string(*s.effort) + " at generation " +
                                   std::to_string(*s.effort_generation)
                             : std::string("- (no run solved)"));
    out << '\n'
        << std::setw(10) << "generation" << std::setw(10) << "P(i)" << std::setw(12) << "I(i)"
        << '\n';
    // Prints every tenth generation, 9, 19, 29 and so on, which is the last generation of each
    // block of ten.
    for (std::int32_t i = 9; i < GENERATION_COUNT; i += 10) {
        out << std::setw(10) << i << std::setw(10) << figure(s.cumulative_success[i])
            << std::setw(12)
            << (s.effort_curve[i] ? std::to_string(*s.effort_curve[i]) : std::string("-")) << '\n';
    }
}

std::string summary_json(const StudySummary& s) {
    const auto optional = [](const auto& value) {
        // Empty optionals become JSON null, so every key is present in the output.
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    nlohmann::json json;
    json["experiments"] = s.experiments;
    json["runs"] = s.runs;
    json["solved_runs"] = s.solved_runs;
    json["success_rate"] = s.success_rate;
    json["success_rate_sd"] = optional(s.success_rate_sd);
    json["ci95_low"] = s.ci95_low;
    json["ci95_high"] = s.ci95_high;
    json["cumulative_success"] = s.cumulative_success;
    json["effort"] = optional(s.effort);
    json["effort_generation"] = optional(s.effort_generation);
    return json.dump(2) + "\n";
}

}  // namespace gep
