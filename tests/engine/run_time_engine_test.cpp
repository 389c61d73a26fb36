// The run-time engine against two references: itself evaluating every gene literally (no
// remembered genes), and the compiled engine on the classic experiment.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "experiment/experiment.hpp"

namespace gep {
namespace {

// Every moment a front-end is told of, with its arguments, in order; the whole symbol image at
// the first solution.
struct RecordingFrontend {
    std::vector<std::string> moments;
    void run_started(std::int32_t run) { moments.push_back("run " + std::to_string(run)); }
    void creating_population() { moments.push_back("create"); }
    bool first_solution(std::span<const char> symbols, std::int32_t best_index) {
        moments.push_back("solution " + std::to_string(best_index) + " " +
                          std::string(symbols.begin(), symbols.end()));
        return true;
    }
    void run_abandoned() { moments.push_back("abandoned"); }
    void generation_recorded(std::int32_t generation, std::int32_t best, double average) {
        std::ostringstream text;
        text << std::setprecision(17) << "generation " << generation << " " << best << " "
             << average;
        moments.push_back(text.str());
    }
};

struct RecordedRun {
    SeedResults results;
    std::vector<std::string> moments;
};

RecordedRun record_run(const Experiment& experiment, bool remember, std::uint32_t seed) {
    const auto engine = std::make_unique<RunTimeEngine>(experiment, remember);
    RecordedRun run;
    RecordingFrontend frontend;
    EXPECT_EQ(engine->run(seed, frontend, run.results), ExperimentOutcome::Completed);
    run.moments = std::move(frontend.moments);
    return run;
}

TEST(RunTimeEngine, RememberedGenesGiveTheLiteralExperiment) {
    const struct {
        const char* what;
        void (*change)(Experiment&);
    } rows[] = {
        {"classic, fewer runs", [](Experiment& e) { e.runs = 3; }},
        // Easy targets, so that first solutions come: 4a, and 6 sqrt(a).
        {"head 3, +-",
         [](Experiment& e) {
             e.head = 3, e.functions = "+-", e.is_lengths = {1};
             e.cases = {{1.0, 4.0}, {2.0, 8.0}, {3.0, 12.0}};
         }},
        {"one gene", [](Experiment& e) { e.genes = 1, e.gene_transposition_count = 0; }},
        {"+-*/Q, head 5, 3 genes, fractional cases, other length tables",
         [](Experiment& e) {
             e.genes = 3, e.head = 5, e.functions = "+-*/Q";
             e.cases = {{0.5, 0.875}, {-1.25, 2.5}, {2.75, -3.125}, {3.5, 10.0}};
             e.ris_lengths = {2, 1, 3}, e.is_lengths = {1, 2};
         }},
        {"unary only, QE head 4 (tail 1)",
         [](Experiment& e) {
             e.head = 4, e.functions = "QE", e.is_lengths = {1, 2};
             e.cases = {{1.0, 6.0}, {4.0, 12.0}, {9.0, 18.0}};
         }},
        {"population 7, small counts",
         [](Experiment& e) {
             e.population = 7, e.ris_count = 2, e.is_count = 1, e.gene_transposition_count = 7;
             e.mutation_points = 5, e.one_point_pairs = 1, e.gene_recombination_pairs = 3;
         }},
        {"9 genes, head 3", [](Experiment& e) { e.genes = 9, e.head = 3, e.is_lengths = {1}; }},
        {"no operator at all",
         [](Experiment& e) {
             e.ris_count = e.is_count = e.gene_transposition_count = e.mutation_points = 0;
             e.one_point_pairs = e.gene_recombination_pairs = 0;
         }},
        // Several terminals: genes of one head with other tails, whole genes remembered.
        {"two variables, a constant, S C N I",
         [](Experiment& e) {
             e.head = 5, e.genes = 3, e.functions = "+-*SCNI", e.variables = "xy";
             e.constants = {{'k', 1.5}};
             e.cases = {
                 {0.5, 2.0, {1.0}}, {-1.0, 0.5, {2.0}}, {2.0, 3.0, {-0.5}}, {3.0, 4.0, {0.0}}};
         }},
        {"one variable and two constants, stopping when solved",
         [](Experiment& e) {
             e.head = 3, e.is_lengths = {1}, e.functions = "+*", e.variables = "x";
             e.constants = {{'1', 1.0}, {'2', 2.0}};
             e.cases = {{1.0, 4.0}, {2.0, 9.0}, {3.0, 16.0}};
             e.stop_when_solved = true;
         }},
        {"linear scaling",
         [](Experiment& e) {
             e.head = 5, e.genes = 3, e.functions = "+-*/";
             e.cases = {{0.5, 3.25}, {1.5, 9.0}, {2.0, 1.0}, {4.0, -7.5}};
             e.linear_scaling = true;
         }},
        // 12 symbols over a head of 6: too many heads for the table, so genes go to the map.
        {"every function, head 6",
         [](Experiment& e) {
             e.runs = 3, e.generations = 30, e.head = 6, e.functions = "QFTEL*/%P+-";
             e.cases = {{1.5, 4.0}, {2.5, 9.0}, {4.0, 20.0}};
         }},
    };
    for (const auto& row : rows) {
        // Short experiments: a few runs of a few generations show any difference.
        Experiment experiment;
        experiment.runs = 4;
        experiment.generations = 40;
        row.change(experiment);
        ASSERT_EQ(refusal(experiment), std::nullopt) << row.what;
        for (const std::uint32_t seed : {1u, 12345u, 3000000000u}) {
            const RecordedRun remembered = record_run(experiment, true, seed);
            const RecordedRun literal = record_run(experiment, false, seed);
            ASSERT_EQ(remembered.results.size(), static_cast<std::size_t>(experiment.runs));
            for (std::size_t r = 0; r < literal.results.size(); ++r) {
                const RunResult& a = remembered.results[r];
                const RunResult& b = literal.results[r];
                EXPECT_EQ(a.solved_at, b.solved_at) << row.what << " seed " << seed << " run " << r;
                EXPECT_EQ(a.best_fitness, b.best_fitness)
                    << row.what << " seed " << seed << " run " << r;
                EXPECT_EQ(a.best_chromosome, b.best_chromosome)
                    << row.what << " seed " << seed << " run " << r;
                EXPECT_EQ(a.best_chromosome.size(),
                          static_cast<std::size_t>(experiment.chromosome_length()))
                    << row.what;
            }
            EXPECT_EQ(remembered.moments, literal.moments) << row.what << " seed " << seed;
        }
    }
}

// Sums of a alone make k a for whole k, never 2.5 a + 7; scaled, every one but 0 a is that line.
TEST(RunTimeEngine, LinearScalingScoresTheFittedLine) {
    Experiment experiment;
    experiment.runs = 5, experiment.generations = 5;
    experiment.head = 3, experiment.functions = "+-", experiment.is_lengths = {1};
    experiment.cases = {{1.0, 9.5}, {2.0, 12.0}, {3.0, 14.5}, {4.0, 17.0}};
    const RecordedRun plain = record_run(experiment, true, 12345);
    experiment.linear_scaling = true;
    const RecordedRun scaled = record_run(experiment, true, 12345);
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_FALSE(plain.results[r].solved_at.has_value()) << "run " << r;
        EXPECT_EQ(scaled.results[r].solved_at, 0) << "run " << r;
    }
}

// A run that stops when solved records its first perfect generation and no other after it; the
// next run starts at once. Until then the experiment is the one that goes on.
TEST(RunTimeEngine, StopWhenSolvedEndsTheRunAtItsFirstPerfectGeneration) {
    Experiment going_on;
    going_on.runs = 6;
    going_on.generations = 30;
    going_on.head = 3, going_on.functions = "+-", going_on.is_lengths = {1};
    going_on.cases = {{1.0, 4.0}, {2.0, 8.0}, {3.0, 12.0}};
    Experiment stopping = going_on;
    stopping.stop_when_solved = true;
    const RecordedRun on = record_run(going_on, true, 12345);
    const RecordedRun stopped = record_run(stopping, true, 12345);
    ASSERT_TRUE(on.results.front().solved_at.has_value()) << "the first run must be solved";
    const std::string perfect = "generation " + std::to_string(*on.results.front().solved_at) +
                                " " + std::to_string(going_on.max_fitness()) + " ";
    // Everything up to and including the first perfect record is the same.
    const auto at = std::find_if(on.moments.begin(), on.moments.end(),
                                 [&](const std::string& m) { return m.rfind(perfect, 0) == 0; });
    ASSERT_NE(at, on.moments.end());
    const auto same = static_cast<std::size_t>(at - on.moments.begin()) + 1;
    ASSERT_GT(stopped.moments.size(), same);
    EXPECT_TRUE(std::equal(on.moments.begin(), on.moments.begin() + same, stopped.moments.begin()));
    EXPECT_EQ(stopped.moments[same], "run 1");
    EXPECT_NE(on.moments[same], "run 1");  // the run that goes on records more generations
    ASSERT_EQ(stopped.results.size(), 6u);
    EXPECT_EQ(stopped.results.front(), on.results.front());
    // Every run of the stopping experiment ends at its first perfect record.
    std::size_t run = 0;
    for (std::size_t k = 0; k < stopped.moments.size(); ++k) {
        const std::string& m = stopped.moments[k];
        if (m.rfind("run ", 0) == 0) run = std::stoul(m.substr(4));
        const auto& solved_at = stopped.results[run].solved_at;
        if (m.rfind("generation ", 0) == 0 && solved_at &&
            m.rfind("generation " + std::to_string(*solved_at) + " ", 0) == 0 &&
            k + 1 < stopped.moments.size()) {
            EXPECT_EQ(stopped.moments[k + 1].rfind("run ", 0), 0u) << m;
        }
    }
}

// Whole classic experiments, as the compiled parts run no other; both engines tell the same
// recording front-end.
TEST(RunTimeEngine, MakesTheCompiledEnginesExperiment) {
    for (const std::uint32_t seed : {7u, 3000000000u}) {
        const RecordedRun run_time = record_run(CLASSIC_EXPERIMENT, true, seed);
        FixedEngine compiled;
        RecordingFrontend frontend;
        auto results = std::make_unique<SeedResults>();
        EXPECT_EQ(compiled.run(seed, frontend, *results), ExperimentOutcome::Completed);
        ASSERT_EQ(run_time.results.size(), results->size());
        for (std::size_t r = 0; r < results->size(); ++r) {
            const RunResult& want = (*results)[r];
            const RunResult& got = run_time.results[r];
            EXPECT_EQ(got.solved_at, want.solved_at) << seed << " run " << r;
            EXPECT_EQ(got.best_fitness, want.best_fitness) << seed << " run " << r;
            EXPECT_EQ(got.best_chromosome, want.best_chromosome) << seed << " run " << r;
        }
        EXPECT_EQ(run_time.moments, frontend.moments) << seed;
    }
}

}  // namespace
}  // namespace gep
