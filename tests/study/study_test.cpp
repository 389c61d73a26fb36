// The study runner: seed ranges, the CSV read back, shards merged, and studies against the
// console program.
#include "study/study.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console_frontend.hpp"
#include "study/study_csv.hpp"
#include "study/study_files.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// parse_seed_range takes "first:count". The cases expect a count of at least 1 and a last seed,
// first + count - 1, that still fits in 32 bits: 4294967286:10 ends on 4294967295, while
// 4294967295:2 would pass it. Signs, spaces, a missing side and a third field are refused.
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
        if (range && c.range) {
            EXPECT_EQ(range->first, c.range->first) << c.text;
            EXPECT_EQ(range->count, c.range->second) << c.text;
        }
    }
}

// The study's CSV; the counts the study hands back must be those of the file read back.
std::string run_study_to_file(const TempDir& dir, std::uint32_t first, std::uint32_t count,
                              unsigned jobs) {
    // Runs one study of `count` seeds from `first` and checks that it completes without a word on
    // err. The counts it returns must equal those read back from its CSV, and the file's text is
    // returned for comparison.
    StudyOptions options;
    options.seeds = {first, count};
    options.jobs = jobs;
    // The file name carries the job count, so two calls in one TempDir with different jobs write
    // separate files.
    options.csv_path = dir.file("study-" + std::to_string(jobs) + ".csv");
    std::ostringstream err;
    // Never set, so the study runs to its end.
    const std::atomic<bool> stop{false};
    const StudyOutcome outcome = run_study(options, err, stop);
    EXPECT_EQ(outcome.status, EXIT_COMPLETED) << err.str();
    EXPECT_EQ(err.str(), "");
    StudyCounts read_back;
    const std::vector<std::string> paths{*options.csv_path};
    // A fresh StudyCounts is read from the one file; any read error fails here and is shown.
    EXPECT_TRUE(read_study_files(paths, read_back, err)) << err.str();
    EXPECT_EQ(outcome.counts.seed_count, read_back.seed_count);
    EXPECT_EQ(outcome.counts.solved_at, read_back.solved_at);
    EXPECT_EQ(outcome.counts.seeds_by_solved, read_back.seeds_by_solved);
    return read_file(*options.csv_path);
}

// Each seed's runs in a study are the console program's for that seed, answered y.
TEST(Study, EachSeedsRunsAreTheConsoleProgramsAndIndependentOfTheJobs) {
    TempDir dir;
    // The range 4294967294:2 ends on the largest 32-bit seed, so the study must reach 4294967295
    // without wrapping, as the seed list at the end expects.
    const std::string one_job = run_study_to_file(dir, 4294967294u, 2, 1);
    const std::string two_jobs = run_study_to_file(dir, 4294967294u, 2, 2);
    // Byte-equal files mean the job count changes neither the rows nor their order.
    EXPECT_EQ(one_job, two_jobs);

    std::istringstream in(one_job);
    // false asks for the strict reader, which reports a torn end as an error rather than stopping
    // quietly before it.
    StudyCsvReader reader(in, false);
    SeedRuns seed_runs;
    std::vector<std::uint32_t> seeds;
    while (reader.next(seed_runs)) {
        seeds.push_back(seed_runs.seed);
        std::int32_t solved = 0;
        for (const StudyRow& row : seed_runs.runs) {
            if (row.solved_at) ++solved;
            // A run counts as solved exactly when its best fitness is MAX_FITNESS, so the two
            // columns must agree on every row.
            EXPECT_EQ(row.solved_at.has_value(), row.best_fitness == MAX_FITNESS);
        }
        const std::string report = dir.file("report-" + std::to_string(seed_runs.seed) + ".txt");
        // The console program reads the report's path and then the answer y, and writes its report
        // to that path.
        std::istringstream answers(report + " y\n");
        std::ostringstream console, errors;
        ASSERT_EQ(run_console_experiment(seed_runs.seed, answers, console, errors), 0);
        std::ostringstream rate;
        // The rate is solved runs out of 100: 37 solved runs print "Success rate: 0.37".
        rate << "Success rate: " << solved * 0.01 << "\n";
        const std::string text = read_file(report);
        // The report must end with that line, so the CSV's solved runs and the console's rate
        // agree for each seed.
        EXPECT_EQ(text.substr(text.size() - rate.str().size()), rate.str()) << seed_runs.seed;
    }
    // next returned false at the end of the file, not on an error.
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(seeds, (std::vector<std::uint32_t>{4294967294u, 4294967295u}));
}

TEST(StudyCsv, RowsReadBackAsWritten) {
    FixedEngine engine;
    auto results = std::make_unique<SeedResults>();
    engine.run(12345, *results);
    const std::string rows = format_seed_runs(12345, *results);
    // format_seed_runs gives the rows alone, so the header is put in front, as a study's file has
    // it.
    std::istringstream in(std::string(STUDY_CSV_HEADER) + rows);
    StudyCsvReader reader(in, false);
    SeedRuns seed_runs;
    ASSERT_TRUE(reader.next(seed_runs)) << reader.error();
    EXPECT_EQ(seed_runs.seed, 12345u);
    // Every one of the RUN_COUNT runs must come back with the same three fields.
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        EXPECT_EQ(seed_runs.runs[r].solved_at, (*results)[r].solved_at) << r;
        EXPECT_EQ(seed_runs.runs[r].best_fitness, (*results)[r].best_fitness) << r;
        EXPECT_EQ(seed_runs.runs[r].best_chromosome, (*results)[r].best_chromosome) << r;
    }
    EXPECT_FALSE(reader.next(seed_runs));
    EXPECT_EQ(reader.error(), "");
    // complete_bytes covers the header and every row, since the one seed is whole.
    EXPECT_EQ(reader.complete_bytes(),
              static_cast<std::int64_t>(STUDY_CSV_HEADER.size() + rows.size()));
}

// A killed study leaves a torn last line or seed; the reader stops before it.
TEST(StudyCsv, TornEndsAreToleratedOnlyWhenAsked) {
    FixedEngine engine;
    auto results = std::make_unique<SeedResults>();
    engine.run(1, *results);
    const std::string first = format_seed_runs(1, *results);
    engine.run(2, *results);
    const std::string second = format_seed_runs(2, *results);
    // Every case keeps the header and seed 1 whole and tears seed 2 only.
    const std::string whole = std::string(STUDY_CSV_HEADER) + first;
    const struct {
        const char* what;
        std::string text;
        bool strict_accepts;  // a file edited by hand may lack its last line end
    } cases[] = {
        {"half a line", whole + second.substr(0, 40), false},
        {"half a seed's runs", whole + second.substr(0, second.size() / 2), false},
        {"all but the last line end", whole + second.substr(0, second.size() - 1), true},
    };
    for (const auto& c : cases) {
        std::istringstream tolerant_in(c.text);
        StudyCsvReader tolerant(tolerant_in, true);
        SeedRuns seed_runs;
        // The tolerant reader hands back seed 1, then stops quietly at the torn seed 2, even when
        // only its last line end is missing. complete_bytes then ends at the last whole seed,
        // which is the length of `whole`.
        EXPECT_TRUE(tolerant.next(seed_runs)) << c.what;
        EXPECT_FALSE(tolerant.next(seed_runs)) << c.what;
        EXPECT_EQ(tolerant.error(), "") << c.what;
        EXPECT_EQ(tolerant.complete_bytes(), static_cast<std::int64_t>(whole.size())) << c.what;

        std::istringstream strict_in(c.text);
        StudyCsvReader strict(strict_in, false);
        int seed_count = 0;
        // The strict reader reads on until the input ends or it errs.
        while (strict.next(seed_runs))
            ++seed_count;
        // Only the missing last line end passes the strict reader, which then takes seed 2 as
        // whole.
        EXPECT_EQ(strict.error().empty(), c.strict_accepts) << c.what;
        if (c.strict_accepts) {
            EXPECT_EQ(seed_count, 2) << c.what;
        }
    }
}

// 5a^4 + 4a^3 + 3a^2 + 2a + 1 as 2a^4, 2a^4, a^4 + 2a^3, 2a^3 + 2a^2, (a + 1)^2 and 0: it
// scores 1000.
const std::string PERFECT =
    chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"});

// Rows of one seed whose run r is solved at generation r when r is below `solved`.
std::string synthetic_rows(std::uint32_t seed, std::int32_t solved) {
    // Each row is seed, run, solved_at, best_fitness and chromosome. A solved run gets its own
    // number as generation, fitness 1000 and PERFECT; an unsolved one gets an empty solved_at, 870
    // and CHROMOSOME_LENGTH symbols a. So synthetic_rows(7, 5) solves runs 0 to 4 at generations 0
    // to 4.
    std::string rows;
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        rows += std::to_string(seed) + "," + std::to_string(r) + ",";
        if (r < solved) {
            rows += std::to_string(r) + ",1000," + PERFECT;
        } else {
            // The empty field between the two commas marks the run unsolved.
            rows += ",870,";
            rows.append(CHROMOSOME_LENGTH, 'a');
        }
        rows += "\n";
    }
    return rows;
}

// Shards read together give the counts of one file holding every seed.
TEST(Summarize, ShardsEqualTheWhole) {
    TempDir dir;
    const std::string header(STUDY_CSV_HEADER);
    // Seeds 1, 2 and 3 solve 10, 60 and 0 runs, 70 in all.
    write_file(dir.file("a.csv"), header + synthetic_rows(1, 10) + synthetic_rows(2, 60));
    write_file(dir.file("b.csv"), header + synthetic_rows(3, 0));
    // A shard holding only the header adds no seed.
    write_file(dir.file("c.csv"), header);
    write_file(dir.file("all.csv"),
               header + synthetic_rows(1, 10) + synthetic_rows(2, 60) + synthetic_rows(3, 0));
    // The shards are listed out of seed order, and the counts must still match.
    const std::vector<std::string> shards{dir.file("b.csv"), dir.file("c.csv"), dir.file("a.csv")};
    const std::vector<std::string> whole{dir.file("all.csv")};
    StudyCounts from_shards, from_whole;
    std::ostringstream err;
    ASSERT_TRUE(read_study_files(shards, from_shards, err)) << err.str();
    ASSERT_TRUE(read_study_files(whole, from_whole, err)) << err.str();
    EXPECT_EQ(from_shards.seeds_by_solved, from_whole.seeds_by_solved);
    EXPECT_EQ(from_shards.solved_at, from_whole.solved_at);
    EXPECT_EQ(from_shards.seed_count, 3);
    EXPECT_EQ(from_shards.solved_runs(), 70);
}

// A resumed study's progress line counts the whole range, the seeds in its file included.
TEST(Study, ProgressOnResumeCountsTheWholeRange) {
    TempDir dir;
    StudyOptions options;
    // The range is seeds 1 to 3 and the file already holds seeds 1 and 2, so only seed 3 is run.
    options.seeds = {1, 3};
    options.csv_path = dir.file("s.csv");
    options.progress = true;
    write_file(*options.csv_path,
               std::string(STUDY_CSV_HEADER) + synthetic_rows(1, 3) + synthetic_rows(2, 0));
    std::ostringstream err;
    const std::atomic<bool> stop{false};
    ASSERT_EQ(run_study(options, err, stop).status, EXIT_COMPLETED) << err.str();
    // err must start with this line: the count includes the two seeds from the file, not only the
    // one run now.
    EXPECT_EQ(err.str().rfind("\r3/3 experiments", 0), 0u) << err.str();
}

// The counts hold what was solved, not a place for every run or generation a seed may have: a
// study of endless runs must not take memory for them. Shards merge whatever their lengths.
TEST(StudyCounts, HoldOnlyWhatWasSolved) {
    // Each seed is a list of per-run solved generations, with -1 for an unsolved run, and each
    // histogram holds up to the largest value seen plus one. In "early solutions" the latest
    // generation is 3, so 4 are held; the seeds solve 1 and 2 runs, so seeds_by_solved holds 0 to
    // 2, which is 3 entries.
    const std::int32_t endless = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* what;
        std::int32_t runs, generations;
        std::vector<std::vector<std::int32_t>> seeds;
        std::size_t generations_held, solved_counts_held;
    } cases[] = {
        {"nothing solved", endless, endless, {{-1, -1}, {-1, -1}}, 0, 1},
        {"early solutions", endless, endless, {{3, -1}, {0, 3}}, 4, 3},
        {"a late solution", 2, endless, {{-1, 5000}, {2, -1}}, 5001, 2},
        {"the classic length", 2, 100, {{99, 0}}, 100, 3},
    };
    for (const auto& c : cases) {
        StudyCounts whole(c.runs, c.generations);
        StudyCounts first(c.runs, c.generations);
        StudyCounts rest(c.runs, c.generations);
        std::int64_t solved = 0;
        for (std::size_t s = 0; s < c.seeds.size(); ++s) {
            whole.add_seed(c.seeds[s]);
            (s == 0 ? first : rest).add_seed(c.seeds[s]);
            for (const std::int32_t g : c.seeds[s])
                solved += g >= 0 ? 1 : 0;
        }
        // In "a late solution" one run at generation 5000 makes solved_at hold 5001 entries,
        // though the runs are endless.
        EXPECT_EQ(whole.solved_at.size(), c.generations_held) << c.what;
        EXPECT_EQ(whole.seeds_by_solved.size(), c.solved_counts_held) << c.what;
        EXPECT_EQ(whole.solved_runs(), solved) << c.what;
        for (const auto& seed : c.seeds) {
            for (const std::int32_t g : seed) {
                if (g >= 0) {
                    EXPECT_GT(whole.solved_at_generation(static_cast<std::size_t>(g)), 0);
                }
            }
        }
        // A generation beyond those held reads as 0. Only "the classic length", whose run at 99
        // fills all 100 places, reads 1 there.
        EXPECT_EQ(whole.solved_at_generation(static_cast<std::size_t>(c.generations) - 1),
                  c.generations_held == static_cast<std::size_t>(c.generations) ? 1 : 0)
            << c.what;
        // Merged either way round: the longer histogram into the shorter too.
        for (StudyCounts* into : {&first, &rest}) {
            // Copies one half and merges the other into it. In "a late solution" the first half
            // holds 5001 generations and the rest only 3, so one of the two orders merges the
            // longer into the shorter.
            StudyCounts merged = *into;
            merged.merge(into == &first ? rest : first);
            EXPECT_EQ(merged.solved_at, whole.solved_at) << c.what;
            EXPECT_EQ(merged.seeds_by_solved, whole.seeds_by_solved) << c.what;
            EXPECT_EQ(merged.seed_count, whole.seed_count) << c.what;
        }
    }
}

// A seed's dynamics are held until its runs are whole: a seed whose rows would not fit is
// refused before anything is written; one that fits starts (and is stopped at once here).
TEST(Study, DynamicsOfEndlessSeedsAreRefusedUpFront) {
    // With dynamics, the cases put the limit between 100 runs of 100,000 generations (ten million
    // run-generations) and one run of 10,000,001. Without dynamics, endless runs are not refused.
    const struct {
        const char* what;
        std::int32_t runs, generations;
        bool dynamics;
        int status;
    } cases[] = {
        {"just within", 100, 100'000, true, EXIT_INTERRUPTED},
        {"one generation beyond", 1, 10'000'001, true, EXIT_USAGE},
        {"endless", 2147483647, 2147483647, true, EXIT_USAGE},
        {"endless without dynamics", 2147483647, 2147483647, false, EXIT_INTERRUPTED},
    };
    for (const auto& c : cases) {
        TempDir dir;
        StudyOptions options;
        options.experiment.functions = "+*-/";
        options.experiment.runs = c.runs;
        options.experiment.generations = c.generations;
        options.seeds = {1, 2};
        options.csv_path = dir.file("s.csv");
        if (c.dynamics) options.dynamics_path = dir.file("d.csv");
        std::ostringstream err;
        // A stop is already asked for, so an accepted study ends as interrupted at once, while a
        // refused one ends with EXIT_USAGE before that.
        const std::atomic<bool> stop{true};
        EXPECT_EQ(run_study(options, err, stop).status, c.status) << c.what;
        if (c.status == EXIT_USAGE) {
            const std::string message = err.str();
            EXPECT_EQ(message.rfind("gep-study: --dynamics: ", 0), 0u) << message;
            // The refusal is one line, naming --dynamics.
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
            // The study is refused before anything is written: neither s.csv nor d.csv exists.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.what;
        }
    }
}

// A stop request does not wait for the seeds in flight, however long their runs are, and none of
// them reaches the file: a resume runs them again.
TEST(Study, AStopEndsSeedsInFlightWithinASecond) {
    Experiment long_runs;
    long_runs.functions = "+*-/";
    long_runs.runs = 2;
    long_runs.generations = 200000;  // some seconds a seed
    const struct {
        const char* what;
        Experiment experiment;
        unsigned jobs;
        bool dynamics;
    } cases[] = {
        {"one job", long_runs, 1, false},
        {"two jobs, with dynamics", long_runs, 2, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        StudyOptions options;
        options.experiment = c.experiment;
        options.seeds = {1, 4};
        options.jobs = c.jobs;
        options.csv_path = dir.file("s.csv");
        if (c.dynamics) options.dynamics_path = dir.file("d.csv");
        std::ostringstream err;
        std::atomic<bool> stop{false};
        // The jthread asks for the stop after 300 ms and is joined when it leaves scope.
        std::jthread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const int status = run_study(options, err, stop).status;
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status, EXIT_INTERRUPTED) << c.what;
        // The bound is 0.3 s until the stop plus under a second to end the seeds in flight.
        EXPECT_LT(seconds, 1.3) << c.what;
        // No seed finished, so the file holds only the preamble and the header that a study starts
        // with.
        EXPECT_EQ(read_file(*options.csv_path),
                  study_csv_preamble(c.experiment) + std::string(STUDY_CSV_HEADER))
            << c.what;
        // The dynamics file, when asked for, is not left behind either.
        EXPECT_FALSE(std::filesystem::exists(dir.file("d.csv"))) << c.what;
    }
}

TEST(Summarize, RefusesWhatIsNotAWholeStudy) {
    const std::string header(STUDY_CSV_HEADER);
    const std::string good = synthetic_rows(7, 5);
    const auto with_row = [&](std::int32_t run, const std::string& row) {
        std::string text = header + good;
        const std::string key = "7," + std::to_string(run) + ",";
        // Searching for the line end before the key keeps the match at the start of a line; the +
        // 1 steps past that line end.
        const std::size_t start = text.find("\n" + key) + 1;
        return text.replace(start, text.find('\n', start) - start, row);
    };
    const std::string chromosome(CHROMOSOME_LENGTH, 'a');
    std::string crlf = header + good;
    // Each \r goes just before a \n, and the search resumes two bytes on, past both the \r and the
    // \n.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    const struct {
        const char* what;
        std::string text;
        const char* place;        // "line N" the message must name
        const char* reason = "";  // and, for rows that could pass for data, part of why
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
        {"one seed twice", header + good + good, "line 102"},
        // Rows that parse but cannot be true.
        {"solved with less than the max", with_row(2, "7,2,85,900," + PERFECT), "line 4",
         "solved_at 85 with best_fitness 900; a solved run's is 1000"},
        {"a fitness above the max", with_row(50, "7,50,,5000," + chromosome), "line 52",
         "best_fitness '5000' is not a whole number 0 to 1000"},
        {"a negative fitness", with_row(50, "7,50,,-1e308," + chromosome), "line 52",
         "best_fitness '-1e308' is not a whole number 0 to 1000"},
        {"a fractional fitness", with_row(50, "7,50,,870.5," + chromosome), "line 52",
         "best_fitness '870.5' is not a whole number 0 to 1000"},
        {"the max unsolved", with_row(60, "7,60,,1000," + chromosome), "line 62",
         "best_fitness 1000 without solved_at"},
        // Six genes of a alone give 6a: within range of the target only at a = 1 (15 - 6 = 9).
        {"solved by a chromosome of all a", with_row(1, "7,1,1,1000," + chromosome), "line 3",
         "best_chromosome scores 91, not the 1000 of a solved run"},
        {"Windows line ends", crlf, "line 1",
         "Windows line ends (CRLF); convert the file to newlines alone"},
    };
    // fine.csv is read first and is whole, so the refusal must come from bad.csv and name it.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.file("bad.csv");
        write_file(name, c.text);
        write_file(dir.file("fine.csv"), header + synthetic_rows(1, 3));
        const std::vector<std::string> paths{dir.file("fine.csv"), name};
        StudyCounts counts;
        std::ostringstream err;
        EXPECT_FALSE(read_study_files(paths, counts, err)) << c.what;
        // The message names the file and the line, and for rows that pass as data also the reason,
        // in the form "path line N: reason".
        EXPECT_NE(err.str().find(name + " " + c.place + ": " + c.reason), std::string::npos)
            << c.what << ": " << err.str();
    }

    // The same seed in two shards would count twice.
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

}  // namespace
}  // namespace gep
