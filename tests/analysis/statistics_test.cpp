// The statistics against hand-computed values.
#include "analysis/statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/summary_output.hpp"

namespace gep {
namespace {

// One seed's runs, solved at the given generations; the other runs never were.
std::array<std::int32_t, RUN_COUNT> seed_solving(
    std::initializer_list<std::pair<std::int32_t, std::int32_t>> runs_at_generation) {
    // Each entry is the generation a run was solved at, or -1. The (runs, generation) pairs fill
    // entries in order from 0, and at() throws when they ask for more than RUN_COUNT runs.
    std::array<std::int32_t, RUN_COUNT> solved;
    solved.fill(-1);
    std::size_t next = 0;
    for (const auto& [runs, generation] : runs_at_generation) {
        for (std::int32_t r = 0; r < runs; ++r)
            solved.at(next++) = generation;
    }
    return solved;
}

// Each case gives the seeds and the figures summarize_counts must report for them, worked out by
// hand.
TEST(Statistics, HandComputedSummaries) {
    const struct {
        const char* what;
        std::vector<std::array<std::int32_t, RUN_COUNT>> seeds;
        std::int64_t solved;
        double rate;
        std::optional<double> sd;
        double low, high;
        std::optional<std::int64_t> effort;
        std::optional<std::int32_t> effort_generation;
        std::vector<std::pair<std::int32_t, double>> p;  // P(i) at some i
    } cases[] = {
        {"none solved",
         {seed_solving({})},
         0,
         0.0,
         std::nullopt,
         0.0,
         0.03699349820698568,
         std::nullopt,
         std::nullopt,
         {{0, 0.0}, {99, 0.0}}},
        // P(0) = 1, so R = 1 and I(0) = 60 * 1 * 1.
        {"all solved at generation 0",
         {seed_solving({{100, 0}}), seed_solving({{100, 0}})},
         200,
         1.0,
         0.0,
         0.9811546736227335,
         1.0,
         60,
         0,
         {{0, 1.0}, {99, 1.0}}},
        // Rates 0.5 and 0.3. P(5) = 10/200 needs R = 90, so I(5) = 60 * 6 * 90 = 32400;
        // P(20) = 0.4 needs R = 10, so I(20) = 60 * 21 * 10 = 12600, the minimum.
        {"a mix",
         {seed_solving({{10, 5}, {40, 20}}), seed_solving({{30, 20}})},
         80,
         0.4,
         0.14142135623730953,
         0.33460578566807336,
         0.46916327960737997,
         12600,
         20,
         {{4, 0.0}, {5, 0.05}, {19, 0.05}, {20, 0.4}, {99, 0.4}}},
    };
    for (const auto& c : cases) {
        StudyCounts counts;
        for (const auto& seed : c.seeds)
            counts.add_seed(seed);
        const StudySummary s = summarize_counts(counts);
        EXPECT_EQ(s.seed_count, static_cast<std::int64_t>(c.seeds.size())) << c.what;
        EXPECT_EQ(s.runs, 100 * s.seed_count) << c.what;
        EXPECT_EQ(s.solved_runs, c.solved) << c.what;
        // With any runs the rate and the interval exist even when none was solved; only
        // success_rate_sd and effort may be absent.
        ASSERT_TRUE(s.success_rate && s.ci95_low && s.ci95_high) << c.what;
        EXPECT_DOUBLE_EQ(*s.success_rate, c.rate) << c.what;
        // One seed gives no sd, as the first case shows. For the mix, rates 0.5 and 0.3 around 0.4
        // give sqrt((0.01 + 0.01) / 1) ≈ 0.1414, the n − 1 form.
        EXPECT_EQ(s.success_rate_sd.has_value(), c.sd.has_value()) << c.what;
        if (c.sd) {
            EXPECT_NEAR(*s.success_rate_sd, *c.sd, 1e-12) << c.what;
        }
        // These are Wilson bounds at z = 1.96. For 0 of 100 the high bound is z²/(n + z²) =
        // 3.8416/103.8416 ≈ 0.03699, the expected value.
        EXPECT_NEAR(*s.ci95_low, c.low, 1e-12) << c.what;
        EXPECT_NEAR(*s.ci95_high, c.high, 1e-12) << c.what;
        // Both are optional and compared whole, so a value where nullopt is expected fails too.
        EXPECT_EQ(s.effort, c.effort) << c.what;
        EXPECT_EQ(s.effort_generation, c.effort_generation) << c.what;
        for (const auto& [i, p] : c.p)
            EXPECT_DOUBLE_EQ(s.cumulative_success[i], p) << c.what << " P(" << i << ")";
    }
}

// The expected counts fit ceil(ln 0.01 / ln(1 − P)): 50/100 gives 6.64, so 7, and 1/100 gives
// 458.2, so 459. 100/100, where ln 0 is undefined, is expected to give 1.
TEST(Statistics, RunsRequired) {
    const struct {
        std::int64_t successes, trials, runs;
    } cases[] = {{100, 100, 1}, {99, 100, 1}, {90, 100, 2}, {50, 100, 7},
                 {40, 100, 10}, {5, 100, 90}, {1, 100, 459}};
    for (const auto& c : cases)
        EXPECT_EQ(runs_required(c.successes, c.trials), c.runs) << c.successes << "/" << c.trials;
}

TEST(Statistics, JsonHasExactlyTheKeysAndNullsWhereEmpty) {
    StudyCounts counts;
    counts.add_seed(seed_solving({}));
    // A single seed with no run solved leaves exactly the figures that need a solution empty.
    const auto json = nlohmann::json::parse(summary_json(summarize_counts(counts)));
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"ci95_high", "ci95_low", "cumulative_success",
                                              "effort", "effort_generation", "experiment",
                                              "experiments", "runs", "seeds", "solved_runs",
                                              "success_rate", "success_rate_sd"}));
    EXPECT_TRUE(json["success_rate_sd"].is_null());
    EXPECT_TRUE(json["effort"].is_null());
    EXPECT_TRUE(json["effort_generation"].is_null());
    // One P(i) for each generation.
    EXPECT_EQ(json["cumulative_success"].size(), 100u);
}

// Without runs a rate of 0 or an interval 0 .. 0 would be made up: every share of runs is
// missing, in the JSON as null and in the table as "-".
TEST(Statistics, NoRunsGiveNoFigures) {
    // A StudyCounts with no seed added has no runs at all.
    const StudySummary s = summarize_counts(StudyCounts());
    EXPECT_FALSE(s.success_rate || s.success_rate_sd || s.ci95_low || s.ci95_high || s.effort);
    EXPECT_TRUE(s.cumulative_success.empty());

    const auto json = nlohmann::json::parse(summary_json(s));
    for (const char* key : {"success_rate", "success_rate_sd", "ci95_low", "ci95_high",
                            "cumulative_success", "effort", "effort_generation"})
        EXPECT_TRUE(json[key].is_null()) << key << " is " << json[key];
    // The count of runs stays a number, 0, rather than null.
    EXPECT_EQ(json["runs"], 0);

    std::ostringstream table;
    write_summary_table(s, table);
    // The whole table is compared, spacing included, so any change to its layout must change this
    // text too.
    EXPECT_EQ(table.str(),
              "experiments           0\n"
              "runs                  0\n"
              "solved runs           0\n"
              "success rate          -\n"
              "  sd over experiments -\n"
              "  95% CI (Wilson)     -\n"
              "effort E              - (no run solved)\n");
}

// Shards with a gap: the seeds as stretches, in the JSON and on one line of the table.
TEST(Statistics, SeedsAreListedAsStretches) {
    StudyCounts counts;
    counts.add_seed(seed_solving({}));
    StudySummary s = summarize_counts(counts);
    // The seeds are set by hand, whatever the counts held. A stretch of one seed, 7000..7000, is
    // shown in the table as 7000 alone.
    s.seeds = {{1, 100}, {201, 300}, {7000, 7000}};
    const auto json = nlohmann::json::parse(summary_json(s));
    EXPECT_EQ(json["seeds"], nlohmann::json::parse("[[1, 100], [201, 300], [7000, 7000]]"));
    std::ostringstream table;
    write_summary_table(s, table);
    EXPECT_NE(table.str().find("\nseeds                 1..100, 201..300, 7000\n"),
              std::string::npos)
        << table.str();
}

// The generations the table lists, in order, and whether it ends with the note on the rows.
std::pair<std::vector<std::int32_t>, bool> table_rows(const StudySummary& s) {
    std::ostringstream table;
    write_summary_table(s, table);
    std::istringstream lines(table.str());
    std::string line;
    // The loop body is empty: it only skips lines up to and including the header that starts with
    // "generation".
    while (std::getline(lines, line) && line.rfind("generation", 0) != 0) {
    }
    std::vector<std::int32_t> rows;
    bool note = false;
    while (std::getline(lines, line)) {
        // Any line after the header that starts with "(" is taken as the note. Every other line is
        // a row.
        if (line.rfind("(", 0) == 0) {
            note = true;
            continue;
        }
        // stoi reads the leading generation number and ignores the columns after it.
        rows.push_back(std::stoi(line));
    }
    return {rows, note};
}

// Up to 500 generations the table is every tenth generation and the last, as it always was;
// beyond, a few dozen log-spaced rows, every rise of P(i) and the last, where 8,000 generations
// made 800 rows of 0.0000.
TEST(Statistics, ALongStudysTableStaysReadable) {
    // Every tenth generation, 9, 19, …, with the one past the end clamped to the last. For 95
    // generations that is 9..89 and then 94; for 5 generations it is just 4, and for 1 just 0.
    const auto every_tenth = [](std::int32_t generations) {
        std::vector<std::int32_t> rows;
        for (std::int32_t i = 9; i < generations + 9; i += 10)
            rows.push_back(std::min(i, generations - 1));
        return rows;
    };
    for (const std::int32_t generations : {1, 5, 100, 95, 500}) {
        StudyCounts counts(100, generations);
        // Three runs solved at generation 0 make P(i) constant, so the short tables have no rise
        // to add.
        counts.add_seed(seed_solving({{3, 0}}));
        const auto [rows, note] = table_rows(summarize_counts(counts));
        EXPECT_EQ(rows, every_tenth(generations)) << generations << " generations";
        EXPECT_FALSE(note) << generations << " generations";
    }
    const struct {
        const char* what;
        std::int32_t generations;
        std::vector<std::pair<std::int32_t, std::int32_t>> solved;  // runs at a generation
        std::vector<std::int32_t> listed;                           // among the rows
        std::size_t most;                                           // rows at most
    } rows[] = {
        {"8,000 generations, three rises",
         8000,
         {{1, 150}, {1, 2000}, {1, 2001}},
         {0, 8, 9, 19, 99, 150, 999, 2000, 2001, 6999, 7999},
         45},
        {"501 generations", 501, {{2, 0}}, {0, 9, 99, 499, 500}, 30},
        // 100 rises of 0.01 (none given: run r at generation 3000 + 10 r): listed by the twentieth.
        {"a rise at every tenth generation", 8000, {}, {7999}, 60},
    };
    for (const auto& row : rows) {
        std::array<std::int32_t, RUN_COUNT> solved{};
        solved.fill(-1);
        std::size_t next = 0;
        for (const auto& [runs, generation] : row.solved) {
            for (std::int32_t r = 0; r < runs; ++r)
                solved.at(next++) = generation;
        }
        // With no pairs given, run r is solved at generation 3000 + 10 r, so P(i) rises at every
        // tenth generation from 3000 on.
        if (row.solved.empty()) {
            for (std::size_t r = 0; r < solved.size(); ++r)
                solved.at(r) = 3000 + 10 * static_cast<std::int32_t>(r);
        }
        StudyCounts counts(100, row.generations);
        counts.add_seed(solved);
        const StudySummary summary = summarize_counts(counts);
        const auto [listed, note] = table_rows(summary);
        // Every long study here must end its table with the note.
        EXPECT_TRUE(note) << row.what;
        EXPECT_LE(listed.size(), row.most) << row.what;
        // Sorted and without repeats means strictly increasing generations.
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()) &&
                    std::adjacent_find(listed.begin(), listed.end()) == listed.end())
            << row.what;
        for (const std::int32_t generation : row.listed)
            EXPECT_NE(std::find(listed.begin(), listed.end(), generation), listed.end())
                << row.what << ": generation " << generation;
        // The effort's generation is always a row, and so is every rise the table shows.
        if (summary.effort_generation) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), *summary.effort_generation),
                      listed.end())
                << row.what;
        }
        // The last row is always the final generation.
        EXPECT_EQ(listed.back(), row.generations - 1) << row.what;
    }
}

}  // namespace
}  // namespace gep
