// The study library: statistics against hand-computed values, the CSV read back, and studies
// against the console program.
#include "study/study.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_frontend.hpp"
#include "study/solutions.hpp"
#include "study/statistics.hpp"
#include "study/study_csv.hpp"
#include "study/summarize.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// An experiment whose runs were solved at the given generations; the other runs never were.
std::array<std::int32_t, RUN_COUNT> experiment_solving(
    std::initializer_list<std::pair<std::int32_t, std::int32_t>> runs_at_generation) {
    std::array<std::int32_t, RUN_COUNT> solved;
    solved.fill(-1);
    std::size_t next = 0;
    for (const auto& [runs, generation] : runs_at_generation) {
        for (std::int32_t r = 0; r < runs; ++r)
            solved.at(next++) = generation;
    }
    return solved;
}

// Each case lists its experiments and the summary expected from them. The interval bounds are
// compared to 1e-12 and the other doubles with EXPECT_DOUBLE_EQ, so the expected values carry full
// precision.
TEST(Statistics, HandComputedSummaries) {
    const struct {
        const char* what;
        std::vector<std::array<std::int32_t, RUN_COUNT>> experiments;
        std::int64_t solved;
        double rate;
        std::optional<double> sd;
        // Bounds of the 95% interval on the success rate; even with no run solved, the upper bound
        // stays above zero.
        double low, high;
        std::optional<std::int64_t> effort;
        std::optional<std::int32_t> effort_generation;
        std::vector<std::pair<std::int32_t, double>> p;  // P(i) at some i
    } cases[] = {
        {"none solved",
         {experiment_solving({})},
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
         {experiment_solving({{100, 0}}), experiment_solving({{100, 0}})},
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
         {experiment_solving({{10, 5}, {40, 20}}), experiment_solving({{30, 20}})},
         80,
         0.4,
         0.14142135623730953,
         0.33460578566807336,
         0.46916327960737997,
         12600,
         20,
         {{4, 0.0}, {5, 0.05}, {19, 0.05}, {20, 0.4}, {99, 0.4}}},
    };
    // Each case starts from fresh counts, so no experiment leaks from one case into the next.
    for (const auto& c : cases) {
        StudyCounts counts;
        for (const auto& experiment : c.experiments)
            counts.add_experiment(experiment);
        const StudySummary s = summarize_counts(counts);
        EXPECT_EQ(s.experiments, static_cast<std::int64_t>(c.experiments.size())) << c.what;
        // Each experiment adds 100 runs, so two experiments give 200 runs and a rate of 80 solved
        // runs is 0.4.
        EXPECT_EQ(s.runs, 100 * s.experiments) << c.what;
        EXPECT_EQ(s.solved_runs, c.solved) << c.what;
        EXPECT_DOUBLE_EQ(s.success_rate, c.rate) << c.what;
        // The spread is expected only when there are two or more experiments. In "a mix" the rates
        // 0.5 and 0.3 each lie 0.1 from 0.4, so sqrt((0.01 + 0.01) / 1) = 0.1414..., which is the
        // divide by n - 1 form.
        EXPECT_EQ(s.success_rate_sd.has_value(), c.sd.has_value()) << c.what;
        if (c.sd) {
            EXPECT_NEAR(*s.success_rate_sd, *c.sd, 1e-12) << c.what;
        }
        EXPECT_NEAR(s.ci95_low, c.low, 1e-12) << c.what;
        EXPECT_NEAR(s.ci95_high, c.high, 1e-12) << c.what;
        // effort and effort_generation are compared as optionals, so an empty expectation also
        // checks that no effort was found.
        EXPECT_EQ(s.effort, c.effort) << c.what;
        EXPECT_EQ(s.effort_generation, c.effort_generation) << c.what;
        // P(i) is the share of all runs solved by generation i. In "a mix", P(4) is 0 because the
        // earliest solution is at generation 5, and P(19) still equals P(5).
        for (const auto& [i, p] : c.p)
            EXPECT_DOUBLE_EQ(s.cumulative_success[i], p) << c.what << " P(" << i << ")";
    }
}

// The table matches the smallest R with 1 - (1 - P)^R >= 0.99. For 50/100, 0.5^6 ≈ 0.016 is still
// above 0.01 and 0.5^7 ≈ 0.0078 is not, giving 7. For 99/100 a single run already reaches exactly
// 0.99.
TEST(Statistics, RunsRequired) {
    const struct {
        std::int64_t successes, trials, runs;
    } cases[] = {{100, 100, 1}, {99, 100, 1}, {90, 100, 2}, {50, 100, 7},
                 {40, 100, 10}, {5, 100, 90}, {1, 100, 459}};
    for (const auto& c : cases)
        EXPECT_EQ(runs_required(c.successes, c.trials), c.runs) << c.successes << "/" << c.trials;
}

TEST(Statistics, JsonHasExactlyTheKeysAndNullsWhereEmpty) {
    // A single experiment with no solved run leaves the spread and the effort undefined, so those
    // keys must be JSON null rather than missing.
    StudyCounts counts;
    counts.add_experiment(experiment_solving({}));
    const auto json = nlohmann::json::parse(summary_json(summarize_counts(counts)));
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    // The keys are sorted so the check holds whatever order the writer emits them in.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"ci95_high", "ci95_low", "cumulative_success",
                                              "effort", "effort_generation", "experiments", "runs",
                                              "solved_runs", "success_rate", "success_rate_sd"}));
    EXPECT_TRUE(json["success_rate_sd"].is_null());
    EXPECT_TRUE(json["effort"].is_null());
    EXPECT_TRUE(json["effort_generation"].is_null());
    // The array holds P(i) for each generation the summary tests, 0 through 99.
    EXPECT_EQ(json["cumulative_success"].size(), 100u);
}

// The text is first:count. A count of zero is refused, and the last seed first + count - 1 must
// fit in 32 bits. So 4294967295:1 and 4294967286:10 are accepted, while 4294967295:2 is refused.
TEST(SeedRange, Parsing) {
    const struct {
        const char* text;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    } cases[] = {
        {"1:20", std::pair{1u, 20u}},
        {"0:1", std::pair{0u, 1u}},
        {"4294967295:1", std::pair{4294967295u, 1u}},
        {"4294967286:10", std::pair{4294967286u, 10u}},
        {"5", std::nullopt},
        {"5:", std::nullopt},
        {":5", std::nullopt},
        {"5:0", std::nullopt},
        {"a:b", std::nullopt},
        {"4294967295:2", std::nullopt},
        {"-1:5", std::nullopt},
        {"1:2:3", std::nullopt},
        {"4294967296:1", std::nullopt},
        {" 1:2", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto range = parse_seed_range(c.text);
        EXPECT_EQ(range.has_value(), c.range.has_value()) << c.text;
        // Only the range that was accepted is compared field by field. A mismatch in acceptance
        // has already failed above.
        if (range && c.range) {
            EXPECT_EQ(range->first, c.range->first) << c.text;
            EXPECT_EQ(range->count, c.range->second) << c.text;
        }
    }
}

// Runs a whole study into its own CSV in dir and returns the file's text. The name carries the job
// count, so runs with different jobs in one directory never overwrite each other.
std::string run_study_to_file(const TempDir& dir, std::uint32_t first, std::uint32_t count,
                              unsigned jobs, std::string* table = nullptr) {
    StudyOptions options;
    options.seeds = {first, count};
    options.jobs = jobs;
    options.csv_path = dir.file("study-" + std::to_string(jobs) + ".csv");
    std::ostringstream out, err;
    // The stop flag is never raised, so the study must finish with EXIT_COMPLETED. The error
    // stream's text is attached to that check to explain any failure.
    const std::atomic<bool> stop{false};
    EXPECT_EQ(run_study(options, out, err, stop), EXIT_COMPLETED) << err.str();
    EXPECT_EQ(err.str(), "");
    // The console table is handed back only when the caller asks for it.
    if (table) *table = out.str();
    return read_file(*options.csv_path);
}

// Each experiment of a study is the console program's experiment for that seed, answered y.
TEST(Study, ExperimentsAreTheConsoleProgramsAndIndependentOfTheJobs) {
    TempDir dir;
    // These two seeds end at the largest 32-bit value, so the study must stop there and not wrap
    // to seed 0.
    const std::string one_job = run_study_to_file(dir, 4294967294u, 2, 1);
    const std::string two_jobs = run_study_to_file(dir, 4294967294u, 2, 2);
    // The CSV must be byte for byte the same with one or two jobs, which means experiments are
    // written in seed order whatever order they finish in.
    EXPECT_EQ(one_job, two_jobs);

    std::istringstream in(one_job);
    // A false argument makes the reader strict, so a torn end would be reported as an error rather
    // than skipped.
    StudyCsvReader reader(in, false);
    ExperimentRows experiment;
    std::vector<std::uint32_t> seeds;
    while (reader.next(experiment)) {
        seeds.push_back(experiment.seed);
        std::int32_t solved = 0;
        for (const StudyRow& row : experiment.runs) {
            if (row.solved_at) ++solved;
            // A run counts as solved exactly when its best fitness is MAX_FITNESS, and never
            // otherwise.
            EXPECT_EQ(row.solved_at.has_value(), row.best_fitness == MAX_FITNESS);
        }
        const std::string report = dir.file("report-" + std::to_string(experiment.seed) + ".txt");
        // The console program is answered with the report path and then y. The report it writes
        // must end with the same success rate, computed from this experiment's 100 runs at 0.01
        // each.
        std::istringstream answers(report + " y\n");
        std::ostringstream console, errors;
        ASSERT_EQ(run_console_experiment(experiment.seed, answers, console, errors), 0);
        std::ostringstream rate;
        // The rate is printed with the stream's default format, the same way the expectation
        // compares it, so 37 solved runs give "Success rate: 0.37".
        rate << "Success rate: " << solved * 0.01 << "\n";
        const std::string text = read_file(report);
        EXPECT_EQ(text.substr(text.size() - rate.str().size()), rate.str()) << experiment.seed;
    }
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(seeds, (std::vector<std::uint32_t>{4294967294u, 4294967295u}));
}

TEST(StudyCsv, RowsReadBackAsWritten) {
    Engine engine;
    // The engine fills the results for seed 12345. They are written as rows and read back to check
    // that every field survives the round trip.
    auto results = std::make_unique<ExperimentResults>();
    engine.run(12345, *results);
    const std::string rows = format_experiment_rows(12345, *results);
    std::istringstream in(std::string(STUDY_CSV_HEADER) + rows);
    StudyCsvReader reader(in, false);
    ExperimentRows experiment;
    ASSERT_TRUE(reader.next(experiment)) << reader.error();
    EXPECT_EQ(experiment.seed, 12345u);
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        EXPECT_EQ(experiment.runs[r].solved_at, (*results)[r].solved_at) << r;
        EXPECT_EQ(experiment.runs[r].best_fitness, (*results)[r].best_fitness) << r;
        EXPECT_EQ(experiment.runs[r].best_chromosome, (*results)[r].best_chromosome) << r;
    }
    // A second call must report the end of input with no error.
    EXPECT_FALSE(reader.next(experiment));
    EXPECT_EQ(reader.error(), "");
    // complete_bytes covers the header plus every row of the last whole experiment, which here is
    // the entire text.
    EXPECT_EQ(reader.complete_bytes(),
              static_cast<std::int64_t>(STUDY_CSV_HEADER.size() + rows.size()));
}

// A killed study leaves a torn last line or experiment; the reader stops before it.
TEST(StudyCsv, TornEndsAreToleratedOnlyWhenAsked) {
    Engine engine;
    auto results = std::make_unique<ExperimentResults>();
    engine.run(1, *results);
    const std::string first = format_experiment_rows(1, *results);
    engine.run(2, *results);
    const std::string second = format_experiment_rows(2, *results);
    const std::string whole = std::string(STUDY_CSV_HEADER) + first;
    const struct {
        const char* what;
        std::string text;
        bool strict_accepts;  // a file edited by hand may lack its last line end
    } cases[] = {
        {"half a line", whole + second.substr(0, 40), false},
        {"half an experiment", whole + second.substr(0, second.size() / 2), false},
        {"all but the last line end", whole + second.substr(0, second.size() - 1), true},
    };
    // In every case the tolerant reader yields the first experiment and then stops quietly. Its
    // complete_bytes points just past that experiment, before the torn tail.
    for (const auto& c : cases) {
        std::istringstream tolerant_in(c.text);
        StudyCsvReader tolerant(tolerant_in, true);
        ExperimentRows experiment;
        EXPECT_TRUE(tolerant.next(experiment)) << c.what;
        EXPECT_FALSE(tolerant.next(experiment)) << c.what;
        EXPECT_EQ(tolerant.error(), "") << c.what;
        EXPECT_EQ(tolerant.complete_bytes(), static_cast<std::int64_t>(whole.size())) << c.what;

        // The strict reader fails on a half line or half experiment. When only the final line end
        // is missing, it accepts the text and reads both experiments.
        std::istringstream strict_in(c.text);
        StudyCsvReader strict(strict_in, false);
        int experiments = 0;
        while (strict.next(experiment))
            ++experiments;
        EXPECT_EQ(strict.error().empty(), c.strict_accepts) << c.what;
        if (c.strict_accepts) {
            EXPECT_EQ(experiments, 2) << c.what;
        }
    }
}

// Rows of one experiment whose run r is solved at generation r when r is below `solved`.
std::string synthetic_rows(std::uint32_t seed, std::int32_t solved) {
    // Columns are seed, run, solved generation (empty when unsolved), best fitness, and
    // chromosome. Solved rows carry fitness 1000 and '+' symbols, and unsolved rows carry 870 and
    // 'a' symbols.
    std::string rows;
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        rows += std::to_string(seed) + "," + std::to_string(r) + ",";
        rows += r < solved ? std::to_string(r) + ",1000," : ",870,";
        rows += std::string(CHROMOSOME_LENGTH, r < solved ? '+' : 'a') + "\n";
    }
    return rows;
}

// Shards read together give the counts of one file holding every experiment.
TEST(Summarize, ShardsEqualTheWhole) {
    TempDir dir;
    const std::string header(STUDY_CSV_HEADER);
    write_file(dir.file("a.csv"), header + synthetic_rows(1, 10) + synthetic_rows(2, 60));
    write_file(dir.file("b.csv"), header + synthetic_rows(3, 0));
    write_file(dir.file("c.csv"), header);
    write_file(dir.file("all.csv"),
               header + synthetic_rows(1, 10) + synthetic_rows(2, 60) + synthetic_rows(3, 0));
    const std::vector<std::string> shards{dir.file("b.csv"), dir.file("c.csv"), dir.file("a.csv")};
    const std::vector<std::string> whole{dir.file("all.csv")};
    StudyCounts from_shards, from_whole;
    std::ostringstream err;
    ASSERT_TRUE(read_study_files(shards, from_shards, err)) << err.str();
    ASSERT_TRUE(read_study_files(whole, from_whole, err)) << err.str();
    EXPECT_EQ(summary_json(summarize_counts(from_shards)),
              summary_json(summarize_counts(from_whole)));
    const StudySummary s = summarize_counts(from_shards);
    EXPECT_EQ(s.experiments, 3);
    EXPECT_EQ(s.solved_runs, 70);
    // Run r is solved at generation r, so by generation 9 runs 0 to 9 of seeds 1 and 2 are solved:
    // 20 of 300 runs.
    EXPECT_DOUBLE_EQ(s.cumulative_success[9], 20.0 / 300);
}

TEST(Summarize, RefusesWhatIsNotAWholeStudy) {
    const std::string header(STUDY_CSV_HEADER);
    const std::string good = synthetic_rows(7, 5);
    // Replaces the whole line of seed 7's given run with row. The key is searched with a leading
    // newline so it matches only at the start of a line; run 0 is found through the header's line
    // end.
    const auto with_row = [&](std::int32_t run, const std::string& row) {
        std::string text = header + good;
        const std::string key = "7," + std::to_string(run) + ",";
        const std::size_t start = text.find("\n" + key) + 1;
        return text.replace(start, text.find('\n', start) - start, row);
    };
    const std::string chromosome(CHROMOSOME_LENGTH, 'a');
    const struct {
        const char* what;
        std::string text;
        const char* place;  // "line N" the message must name
    } cases[] = {
        {"another CSV", "seed,run\n" + good, "line 1"},
        {"an empty file", "", "line 1"},
        {"four columns", with_row(3, "7,3,,870"), "line 5"},
        {"six columns", with_row(3, "7,3,,870," + chromosome + ",x"), "line 5"},
        {"a seed that is no number", with_row(0, "x7,0,,870," + chromosome), "line 2"},
        {"a fitness that is no number", with_row(4, "7,4,,high," + chromosome), "line 6"},
        {"run 100", with_row(99, "7,100,,870," + chromosome), "line 101"},
        {"solved at 100", with_row(2, "7,2,100,1000," + chromosome), "line 4"},
        {"89 symbols", with_row(1, "7,1,,870," + chromosome.substr(1)), "line 3"},
        {"a symbol outside the set", with_row(1, "7,1,,870,b" + chromosome.substr(1)), "line 3"},
        {"a missing run",
         header + good.substr(0, good.find("7,50,")) + good.substr(good.find("7,51,")), "line 52"},
        {"99 runs at the end", header + good.substr(0, good.find("7,99,")), "line 2"},
        {"runs out of order", with_row(5, "7,6,,870," + chromosome), "line 7"},
        {"one experiment twice", header + good + good, "line 102"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.file("bad.csv");
        write_file(name, c.text);
        // fine.csv is read first and is valid, so the error must come from bad.csv and name that
        // path, in the form "path line N:".
        write_file(dir.file("fine.csv"), header + synthetic_rows(1, 3));
        const std::vector<std::string> paths{dir.file("fine.csv"), name};
        StudyCounts counts;
        std::ostringstream err;
        EXPECT_FALSE(read_study_files(paths, counts, err)) << c.what;
        EXPECT_NE(err.str().find(name + " " + c.place + ":"), std::string::npos)
            << c.what << ": " << err.str();
    }

    // The same experiment in two shards would count twice.
    TempDir dir;
    write_file(dir.file("one.csv"), header + synthetic_rows(1, 3) + good);
    write_file(dir.file("two.csv"), header + good);
    const std::vector<std::string> paths{dir.file("one.csv"), dir.file("two.csv")};
    StudyCounts counts;
    std::ostringstream err;
    EXPECT_FALSE(read_study_files(paths, counts, err));
    EXPECT_NE(err.str().find(dir.file("two.csv") + " line 2: experiment 7"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(dir.file("one.csv")), std::string::npos) << err.str();
}

// Rows of an experiment whose first runs were solved by the given chromosomes.
std::string rows_solved_by(std::uint32_t seed, const std::vector<std::string>& chromosomes) {
    std::string rows;
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        const bool solved = r < static_cast<std::int32_t>(chromosomes.size());
        rows += std::to_string(seed) + "," + std::to_string(r) + "," +
                (solved ? "40,1000," + chromosomes[r] : ",870," + std::string(90, 'a')) + "\n";
    }
    return rows;
}

TEST(Solutions, MostFrequentFirstWithTheirVerdictsAndTheExactCount) {
    // 5a^4 + 4a^3 + 3a^2 + 2a + 1 as 2a^4, 2a^4, a^4 + 2a^3, 2a^3 + 2a^2, (a + 1)^2 and 0.
    const std::string target =
        chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"});
    // An all-'a' chromosome decodes to a sum of six a's, which is wrong at a = 1 with 6 against
    // the target's 5 + 4 + 3 + 2 + 1 = 15.
    const std::string six_a(CHROMOSOME_LENGTH, 'a');
    TempDir dir;
    // The target solves one run of seed 1 and two runs of seed 2, giving 3 runs. The all-'a'
    // chromosome solves 1 run, so it must be listed second.
    write_file(dir.file("s.csv"), std::string(STUDY_CSV_HEADER) +
                                      rows_solved_by(1, {six_a, target}) +
                                      rows_solved_by(2, {target, target}));
    const std::vector<std::string> paths{dir.file("s.csv")};
    std::vector<FoundSolution> solutions;
    std::ostringstream err;
    ASSERT_TRUE(collect_solutions(paths, solutions, err)) << err.str();
    ASSERT_EQ(solutions.size(), 2u);
    EXPECT_EQ(std::string(solutions[0].chromosome.begin(), solutions[0].chromosome.end()), target);
    EXPECT_EQ(solutions[0].runs, 3);
    EXPECT_EQ(solutions[0].formula.verdict, Verdict::Exact);
    EXPECT_EQ(solutions[1].runs, 1);
    EXPECT_EQ(solutions[1].formula.infix, "a + a + a + a + a + a");
    EXPECT_EQ(solutions[1].formula.verdict, Verdict::NotOnTheCases);
    std::ostringstream listing;
    write_solutions(solutions, listing);
    const std::string text = listing.str();
    // rfind with position 0 checks that the listing starts with the most frequent solution and its
    // run count.
    EXPECT_EQ(text.rfind("solution 1, found by 3 runs\n  chromosome  " + target, 0), 0u) << text;
    EXPECT_NE(text.find("first differs at a = 1: 6 where the target is 15"), std::string::npos)
        << text;
    // The listing must end with the tally: 3 of the 4 solved runs used a chromosome whose verdict
    // is Exact.
    EXPECT_EQ(text.substr(text.rfind("exact solutions")), "exact solutions: 3 of 4 solved runs\n");

    // A solved run whose chromosome has a function in a tail is no chromosome of this program.
    std::string tail_function = six_a;
    tail_function[10] = '+';
    write_file(dir.file("bad.csv"),
               std::string(STUDY_CSV_HEADER) + rows_solved_by(3, {target, tail_function}));
    const std::vector<std::string> bad{dir.file("bad.csv")};
    std::ostringstream refused;
    // The same solutions vector is reused. Only the refusal and its place in the error text are
    // checked here, not what is left in the vector.
    EXPECT_FALSE(collect_solutions(bad, solutions, refused));
    EXPECT_NE(refused.str().find("bad.csv line 3:"), std::string::npos) << refused.str();
}

}  // namespace
}  // namespace gep
