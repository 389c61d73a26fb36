// Restarts on stagnation: the run loop against its rule on a scripted shape, and the run-time
// engine against the same rule read from what it records.
#include "engine/restarts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_loop.hpp"
#include "engine/engine.hpp"
#include "experiment/experiment.hpp"

namespace gep {
namespace {

// A shape whose generations score as scripted (best, average), noting every step the loop asks.
struct ScriptedShape {
    std::vector<std::int32_t> best;
    std::vector<double> average;
    std::int32_t generations = 0;
    std::int32_t after = 0;
    bool keeps = true;
    std::vector<std::string> steps;
    std::size_t evaluated = 0;
    bool reported = false;
    std::vector<char> image = std::vector<char>(4, 'a');
    RunTally tally{100};

    std::int32_t run_count() const { return 1; }
    std::int32_t generation_count() const { return generations; }
    std::int32_t max_fitness() const { return 100; }
    std::int32_t restart_after() const { return after; }
    bool restart_keeps_best() const { return keeps; }
    void start_experiment(std::uint32_t) {}
    void clear_populations() {}
    void create_population() { steps.push_back("create"); }
    void start_run() {}
    void restore_elite() { steps.push_back("elite"); }
    void evaluate(std::int32_t generation) {
        steps.push_back("evaluate " + std::to_string(generation));
        ++evaluated;
    }
    void compute_fitness() {}
    std::int32_t best_fitness() const { return best[evaluated - 1]; }
    std::int32_t best_index() const { return 0; }
    bool& solution_reported() { return reported; }
    std::span<const char> solution_image() { return image; }
    void compute_statistics() {}
    double average_fitness() const { return average[evaluated - 1]; }
    void record(std::int32_t) {}
    void breed() { steps.push_back("breed"); }
    RunResult result() const { return {}; }
};

struct QuietFrontend {
    void run_started(std::int32_t) {}
    void creating_population() {}
    bool first_solution(std::span<const char>, std::int32_t) { return true; }
    void run_abandoned() {}
};

// The steps the rule gives, written out: after each scored generation, `after` records in a row
// not above the best since the run's or the last restart's first record draw the next
// population fresh (restoring no elite into it when the best is not kept).
TEST(Restarts, TheLoopDrawsAFreshPopulationAfterTheQuietGenerations) {
    const struct {
        const char* what;
        std::int32_t after;
        bool keeps;
        std::vector<std::int32_t> best;
        std::vector<double> average;
        std::vector<std::string> steps;
    } rows[] = {
        {"off: always bred",
         0,
         true,
         {5, 5, 5, 5},
         {1, 1, 1, 1},
         {"create", "evaluate 0", "breed", "elite", "evaluate 1", "breed", "elite", "evaluate 2",
          "breed", "elite", "evaluate 3", "breed"}},
        {"after 2, keeping the best: a rise restarts the count",
         2,
         true,
         {5, 5, 6, 6, 6, 6, 7},
         {1, 1, 1, 1, 1, 1, 1},
         {"create", "evaluate 0", "breed",  "elite", "evaluate 1", "breed",
          "elite",  "evaluate 2", "breed",  "elite", "evaluate 3", "breed",
          "elite",  "evaluate 4", "create", "elite", "evaluate 5", "breed",
          "elite",  "evaluate 6", "breed"}},
        {"after 1, the best not kept: the fresh population's first record is a rise",
         1,
         false,
         {5, 5, 3, 3, 4},
         {1, 1, 1, 1, 1},
         {"create", "evaluate 0", "breed", "elite", "evaluate 1", "create", "evaluate 2", "breed",
          "elite", "evaluate 3", "create", "evaluate 4", "breed"}},
        {"a fresh population that scores nothing is drawn again, in the same generation",
         1,
         false,
         {5, 5, 0, 2, 2},
         {1, 1, 0, 1, 1},
         {"create", "evaluate 0", "breed", "elite", "evaluate 1", "create", "evaluate 2", "create",
          "evaluate 2", "breed", "elite", "evaluate 3", "create"}},
    };
    for (const auto& row : rows) {
        ScriptedShape shape;
        shape.best = row.best;
        shape.average = row.average;
        shape.after = row.after;
        shape.keeps = row.keeps;
        // A redraw takes a scripted evaluation without a generation of its own.
        shape.generations = static_cast<std::int32_t>(
            row.best.size() -
            static_cast<std::size_t>(std::count(row.average.begin(), row.average.end(), 0.0)));
        QuietFrontend frontend;
        SeedResults results;
        EXPECT_EQ(run_experiment_of(1, shape, frontend, results), ExperimentOutcome::Completed)
            << row.what;
        EXPECT_EQ(shape.steps, row.steps) << row.what;
    }
}

TEST(Restarts, TheWatchCountsRecordsNotAboveTheBest) {
    RestartWatch watch(3);
    watch.start();
    const std::int32_t bests[] = {4, 4, 4, 5, 5, 5, 5, 1, 1, 1, 2};
    const bool due[] = {false, false, false, false, false, false, true, false, false, false, false};
    for (std::size_t g = 0; g < std::size(bests); ++g)
        EXPECT_EQ(watch.due(bests[g]), due[g]) << "record " << g;
    RestartWatch never(0);
    never.start();
    for (std::int32_t g = 0; g < 50; ++g)
        EXPECT_FALSE(never.due(1)) << "record " << g;
}

// The moments a front-end is told of: run starts, population draws and records.
struct Moments {
    std::vector<std::string> list;
    std::vector<std::int32_t> bests;         // by record
    std::vector<std::size_t> creates_after;  // records before each draw
    void run_started(std::int32_t run) { list.push_back("run " + std::to_string(run)); }
    void creating_population() {
        list.emplace_back("create");
        creates_after.push_back(bests.size());
    }
    bool first_solution(std::span<const char>, std::int32_t) { return true; }
    void run_abandoned() { list.emplace_back("abandoned"); }
    void generation_recorded(std::int32_t generation, std::int32_t best, double) {
        list.push_back("generation " + std::to_string(generation) + " " + std::to_string(best));
        bests.push_back(best);
    }
};

Experiment restarting_experiment(std::int32_t after, bool keeps) {
    Experiment e;
    e.runs = 1;
    e.generations = 120;
    e.genes = 3, e.head = 5, e.functions = "+-*/Q";
    e.cases = {{0.5, 0.875}, {-1.25, 2.5}, {2.75, -3.125}, {3.5, 10.0}};
    e.restart_after = after;
    e.restart_keeps_best = keeps;
    return e;
}

// On the run-time engine, the draws of a fresh population come exactly where the rule reads
// them from the records; keeping the best, no record falls below the run's best, and the run's
// result is its best record either way. The remembered genes give the literal experiment.
TEST(Restarts, TheEngineRestartsWhereItsRecordsSay) {
    for (const bool keeps : {true, false}) {
        for (const std::int32_t after : {1, 4, 15}) {
            const Experiment e = restarting_experiment(after, keeps);
            ASSERT_EQ(refusal(e), std::nullopt);
            for (const std::uint32_t seed : {1u, 77u}) {
                const std::string what = "after " + std::to_string(after) +
                                         (keeps ? " keeping" : " not keeping") + ", seed " +
                                         std::to_string(seed);
                SeedResults results, literal_results;
                Moments moments, literal;
                RunTimeEngine(e).run(seed, moments, results);
                RunTimeEngine(e, false).run(seed, literal, literal_results);
                EXPECT_EQ(moments.list, literal.list) << what;
                EXPECT_EQ(results, literal_results) << what;

                // The rule, literally: the first draw, then one after every `after` records in
                // a row not above the best since the last draw.
                std::vector<std::size_t> expected{0};
                std::int32_t best = -1, quiet = 0;
                for (std::size_t r = 0; r < moments.bests.size(); ++r) {
                    if (moments.bests[r] > best) {
                        best = moments.bests[r], quiet = 0;
                    } else if (++quiet == after) {
                        expected.push_back(r + 1);
                        best = -1, quiet = 0;
                    }
                }
                EXPECT_EQ(moments.creates_after, expected) << what;
                EXPECT_GT(expected.size(), 2u) << what << ": too few restarts to show the rule";

                std::int32_t highest = 0;
                for (const std::int32_t b : moments.bests) {
                    if (keeps) {
                        EXPECT_GE(b, highest) << what;
                    }
                    highest = std::max(highest, b);
                }
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0].best_fitness, highest) << what;
            }
        }
    }
}

// A run's result chromosome is the last record of its highest fitness: the last record while no
// restart drops the best, the best kept apart once one does.
TEST(Restarts, TheResultIsTheLastRecordOfTheHighestFitness) {
    const struct {
        const char* what;
        std::vector<std::pair<double, std::string>> records;
        std::string result;
    } rows[] = {
        {"never lower", {{5, "aa"}, {5, "bb"}, {6, "cc"}}, "cc"},
        {"a lower record after the best", {{5, "aa"}, {7, "bb"}, {3, "cc"}, {4, "dd"}}, "bb"},
        {"the best reached again", {{5, "aa"}, {7, "bb"}, {3, "cc"}, {7, "dd"}, {4, "ee"}}, "dd"},
        {"above the best after a drop", {{5, "aa"}, {2, "bb"}, {6, "cc"}}, "cc"},
    };
    for (const auto& row : rows) {
        RunTally tally(100);
        tally.start_run();
        for (std::size_t g = 0; g < row.records.size(); ++g)
            tally.record(static_cast<std::int32_t>(g), row.records[g].first, row.records[g].second);
        EXPECT_EQ(tally.result().best_chromosome, row.result) << row.what;
        EXPECT_EQ(tally.last_chromosome(), row.records.back().second) << row.what;
        // A new run forgets the best kept apart.
        tally.start_run();
        tally.record(0, 1, std::string("zz"));
        EXPECT_EQ(tally.result().best_chromosome, "zz") << row.what;
    }
}

// A restart never due (more quiet records than the run has) and a tournament of one setting
// left at its default are the experiment without them, draw for draw.
TEST(Restarts, NeverDueChangesNothing) {
    Experiment plain = restarting_experiment(0, true);
    plain.runs = 3;
    Experiment never = plain;
    never.restart_after = plain.generations;
    Experiment fresh_unread = plain;
    fresh_unread.restart_keeps_best = false;
    for (const std::uint32_t seed : {3u, 4000000000u}) {
        SeedResults a, b, c;
        Moments ma, mb, mc;
        RunTimeEngine(plain).run(seed, ma, a);
        RunTimeEngine(never).run(seed, mb, b);
        RunTimeEngine(fresh_unread).run(seed, mc, c);
        EXPECT_EQ(a, b) << seed;
        EXPECT_EQ(ma.list, mb.list) << seed;
        EXPECT_EQ(a, c) << seed;
        EXPECT_EQ(ma.list, mc.list) << seed;
    }
}

}  // namespace
}  // namespace gep
