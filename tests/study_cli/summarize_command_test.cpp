// gep-study summarize as a user runs it: shards summarized, seeds expected, recovered runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "genome/genome.hpp"
#include "study_program_support.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

TEST_F(StudyProgram, SummarizeOfTheCsvIsTheStudysSummary) {
    TempDir dir;
    const Finished run =
        run_study(dir, {"summarize", whole_dir_->file("s.csv"), "--summary", "again.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, whole_.out);
    EXPECT_EQ(read_file(dir.file("again.json")), whole_json());

    write_file(dir.file("bad.csv"), "seed,run\n");
    const Finished refused = run_study(dir, {"summarize", whole_dir_->file("s.csv"), "bad.csv"});
    EXPECT_EQ(refused.status, 65);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("bad.csv line 1:"), std::string::npos) << refused.err;
}

// Shards of the whole study (seeds 11 to 14) summarized together: the seeds they hold are
// recorded, --expect refuses a missing or extra seed, and files without runs are refused.
TEST_F(StudyProgram, SummarizeRecordsTheSeedsAndRefusesWhatWasNotExpected) {
    TempDir dir;
    const std::string csv = whole_csv();
    const std::string header = csv.substr(0, csv.find('\n') + 1);
    // The rows from seed `first` up to seed `until`, or to the end.
    const auto rows_between = [&](const std::string& first, const std::string& until) {
        const std::size_t start = csv.find("\n" + first + ",0,") + 1;
        const std::size_t end = until.empty() ? csv.size() : csv.find("\n" + until + ",0,") + 1;
        return csv.substr(start, end - start);
    };
    write_file(dir.file("a.csv"), header + rows_between("11", "13"));
    write_file(dir.file("b.csv"), header + rows_between("13", "14"));
    write_file(dir.file("c.csv"), header + rows_between("14", ""));
    // Seed 15 with seed 14's rows: nothing in a row ties it to its seed.
    std::string extra = header;
    std::istringstream rows(rows_between("14", ""));
    for (std::string row; std::getline(rows, row);)
        extra += "15" + row.substr(2) + "\n";
    write_file(dir.file("x.csv"), extra);
    write_file(dir.file("empty.csv"), header);

    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;    // all of it when refused
        const char* seeds;  // the JSON's seeds when summarized
    } cases[] = {
        {{"a.csv", "b.csv", "c.csv", "--expect", "11:4"}, 0, "", "[[11, 14]]"},
        {{"c.csv", "a.csv"}, 0, "", "[[11, 12], [14, 14]]"},
        {{"a.csv", "c.csv", "--expect", "11:4"},
         65,
         "gep-study: seed 13 of --expect 11:4 is in none of the files.\n",
         nullptr},
        {{"a.csv", "b.csv", "c.csv", "x.csv", "--expect", "11:4"},
         65,
         "gep-study: the files hold seed 15, outside --expect 11:4.\n",
         nullptr},
        {{"empty.csv"},
         65,
         "gep-study: no runs in empty.csv; there is nothing to summarize.\n",
         nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"summarize", "--summary", "s.json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        std::filesystem::remove(dir.file("s.json"));
        const Finished run = run_study(dir, arguments);
        EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err, c.err) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_FALSE(std::filesystem::exists(dir.file("s.json"))) << shown;
            continue;
        }
        const auto json = nlohmann::json::parse(read_file(dir.file("s.json")));
        EXPECT_EQ(json["seeds"], nlohmann::json::parse(c.seeds)) << shown;
    }
    // All the shards are the whole study, which records the range it ran the same way.
    const Finished all =
        run_study(dir, {"summarize", "a.csv", "b.csv", "c.csv", "--summary", "all.json"});
    EXPECT_EQ(all.out, whole_.out);
    EXPECT_EQ(read_file(dir.file("all.json")), whole_json());
    EXPECT_NE(whole_.out.find("\nseeds                 11..14\n"), std::string::npos) << whole_.out;
}

// A study in two variables whose cases lie where x = y, so that x*x fits them as well as the
// target x*y: resumed, summarized, its recovered runs are those `solutions` calls exact.
TEST(StudyRecovery, ATwoVariableStudyResumedAndSummarizedCountsRecoveredRuns) {
    const TempDir dir;
    const std::string experiment =
        "variables = \"xy\"\nruns = 10\ngenerations = 40\npopulation = 30\ngenes = 2\nhead = 5\n"
        "mutation_points = 20\none_point_pairs = 2\ngene_recombination_pairs = 5\n"
        "functions = \"+-*\"\ncases = [[1, 1, 1], [2, 2, 4], [3, 3, 9], [-1.5, -1.5, 2.25]]\n"
        "stop_when_solved = true\n";
    write_file(dir.file("xy.toml"), experiment + "target = \"x*y\"\n");
    const std::vector<std::string> study{"--experiment", "xy.toml",   "--quiet", "--out",
                                         "s.csv",        "--summary", "s.json"};
    std::vector<std::string> first = study;
    first.insert(first.end(), {"--seeds", "1:2"});
    ASSERT_EQ(run_study(dir, first).status, 0);
    std::vector<std::string> resumed = study;
    resumed.insert(resumed.end(), {"--seeds", "1:4"});
    const Finished whole = run_study(dir, resumed);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");

    const Finished listed = run_study(dir, {"solutions", "s.csv", "--format", "json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto solutions = nlohmann::json::parse(listed.out);
    std::set<std::string> verdicts;
    for (const auto& solution : solutions["solutions"])
        verdicts.insert(solution["verdict"].get<std::string>());
    ASSERT_GT(solutions["solved_runs"].get<std::int64_t>(), 0) << listed.out;

    const Finished summarized = run_study(dir, {"summarize", "s.csv", "--summary", "t.json"});
    ASSERT_EQ(summarized.status, 0) << summarized.err;
    const auto study_json = nlohmann::json::parse(read_file(dir.file("s.json")));
    const auto summary_json = nlohmann::json::parse(read_file(dir.file("t.json")));
    for (const auto* json : {&study_json, &summary_json}) {
        EXPECT_EQ((*json)["runs"], 40);
        EXPECT_EQ((*json)["solved_runs"], solutions["solved_runs"]);
        EXPECT_EQ((*json)["recovered_runs"], solutions["exact_solutions"]);
        const double rate = (*json)["recovery_rate"];
        EXPECT_DOUBLE_EQ(rate, solutions["exact_solutions"].get<double>() / 40);
        EXPECT_LE((*json)["recovery_ci95_low"].get<double>(), rate);
        EXPECT_GE((*json)["recovery_ci95_high"].get<double>(), rate);
    }
    EXPECT_NE(summarized.out.find("recovered runs        " +
                                  std::to_string(solutions["exact_solutions"].get<int>()) + "\n"),
              std::string::npos)
        << summarized.out;
    // Both kinds of verdict occur with these cases; were they all exact, the count would show
    // nothing.
    EXPECT_TRUE(verdicts.count("exact") == 1 && verdicts.count("only on the cases") == 1)
        << listed.out;

    // Without a target nothing is judged, and the summary is as it always was.
    write_file(dir.file("none.toml"), experiment);
    const Finished plain = run_study(
        dir, {"--experiment", "none.toml", "--quiet", "--seeds", "1:1", "--summary", "n.json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("recover"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("n.json")).find("recover"), std::string::npos);
}

TEST(StudyRecovery, ATargetOutsideTheVariablesIsRefusedBeforeAnyWork) {
    const TempDir dir;
    write_file(dir.file("xz.toml"),
               "variables = \"xy\"\nhead = 5\ncases = [[1, 2, 2]]\ntarget = \"x*z\"\n");
    const Finished refused =
        run_study(dir, {"--experiment", "xz.toml", "--quiet", "--seeds", "1:1", "--out", "s.csv"});
    EXPECT_EQ(refused.status, 65);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "gep-study: xz.toml sets target = \"x*z\", which is no formula in x, y: "
              "symbol \"z\" not found; the variables are x, y.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.csv")));
}

}  // namespace
}  // namespace gep
