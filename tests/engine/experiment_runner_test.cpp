// The one entry every program runs experiments through: stopping between generations, endless
// settings that must still run in bounded memory, and a stopped experiment leaving nothing that
// changes the next.
#include "engine/experiment_runner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "experiment/experiment.hpp"

namespace gep {
namespace {

// Asks to stop once `stop_after` generations of run `stop_run` are recorded; counts what it is
// told after that.
struct StoppingFrontend : HeadlessFrontend {
    std::int32_t stop_run = 0;
    std::int64_t stop_after = 0;
    std::int32_t run = -1;
    std::int64_t recorded_in_run = 0;
    std::int64_t recorded_after_stop = 0;
    bool stopping = false;
    void run_started(std::int32_t number) {
        run = number;
        recorded_in_run = 0;
    }
    void generation_recorded(std::int32_t, std::int32_t, double) {
        ++recorded_in_run;
        if (stopping) ++recorded_after_stop;
        if (run == stop_run && recorded_in_run == stop_after) stopping = true;
    }
    bool stop_requested() const { return stopping; }
};

Experiment endless() {
    Experiment experiment;
    experiment.functions = "+*-/";
    experiment.runs = std::numeric_limits<std::int32_t>::max();
    experiment.generations = std::numeric_limits<std::int32_t>::max();
    return experiment;
}

TEST(ExperimentRunner, StopsBetweenGenerationsAndKeepsOnlyFinishedRuns) {
    Experiment square_root;
    square_root.runs = 4;
    square_root.genes = 3;
    square_root.head = 5;
    square_root.functions = "+-*/Q";
    square_root.cases = {{0.25, 0.75}, {1, 2}, {4, 6}, {9, 12}};
    const struct {
        const char* what;
        Experiment experiment;
        std::int32_t stop_run;
        std::int64_t stop_after;
    } cases[] = {
        {"classic, in its first run", CLASSIC_EXPERIMENT, 0, 1},
        {"classic, in a later run", CLASSIC_EXPERIMENT, 2, 40},
        {"another shape", square_root, 1, 7},
        // Neither its runs nor its generations may be sized up front.
        {"endless runs and generations", endless(), 0, 2000},
    };
    for (const auto& c : cases) {
        ExperimentRunner runner(c.experiment);
        StoppingFrontend frontend;
        frontend.stop_run = c.stop_run;
        frontend.stop_after = c.stop_after;
        SeedResults results;
        EXPECT_EQ(runner.run(5u, frontend, results), ExperimentOutcome::Stopped) << c.what;
        EXPECT_EQ(frontend.run, c.stop_run) << c.what;
        EXPECT_EQ(frontend.recorded_in_run, c.stop_after) << c.what;
        EXPECT_EQ(frontend.recorded_after_stop, 0) << c.what;
        EXPECT_EQ(results.size(), static_cast<std::size_t>(c.stop_run)) << c.what;
    }
}

// A worker goes on with its next experiment after a stopped one: what it makes must be what a
// fresh runner makes, so a resumed study writes what an uninterrupted one would have.
TEST(ExperimentRunner, AStoppedExperimentLeavesNothingBehind) {
    Experiment other;
    other.functions = "+*-/";
    other.runs = 5;
    for (const Experiment& experiment : {CLASSIC_EXPERIMENT, other}) {
        ExperimentRunner reused(experiment);
        StoppingFrontend stopping;
        stopping.stop_run = 1;
        stopping.stop_after = 10;
        SeedResults results;
        ASSERT_EQ(reused.run(9u, stopping, results), ExperimentOutcome::Stopped);
        HeadlessFrontend headless;
        ASSERT_EQ(reused.run(9u, headless, results), ExperimentOutcome::Completed);
        SeedResults fresh;
        ASSERT_EQ(ExperimentRunner(experiment).run(9u, headless, fresh),
                  ExperimentOutcome::Completed);
        EXPECT_EQ(results.size(), static_cast<std::size_t>(experiment.runs));
        EXPECT_EQ(results, fresh) << experiment.functions;
    }
}

// The console program needs only the count of solved runs; it agrees with the full list.
TEST(ExperimentRunner, SolvedCountAgreesWithTheResults) {
    Experiment other;
    other.functions = "+*-/";
    other.runs = 20;
    for (const Experiment& experiment : {CLASSIC_EXPERIMENT, other}) {
        HeadlessFrontend headless;
        SeedResults results;
        SolvedCount count;
        count.solved = -7;  // cleared when the experiment starts
        ExperimentRunner(experiment).run(3u, headless, results);
        ExperimentRunner(experiment).run(3u, headless, count);
        EXPECT_EQ(count.solved, count_solved(results)) << experiment.functions;
        EXPECT_GT(count.solved, 0) << experiment.functions;
    }
}

}  // namespace
}  // namespace gep
