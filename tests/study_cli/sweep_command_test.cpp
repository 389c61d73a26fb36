// gep-study sweep and the dynamics of runs as a user meets them: points that are the studies of
// their settings, resuming after a kill, refusals before any work, the summary rebuilt from
// files, the plots.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "study_program_support.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Takes `a` by value and appends `b` to that copy, so the caller's vector stays unchanged.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every file under a folder with its content, by path relative to it.
std::map<std::string, std::string> files_under(const std::filesystem::path& folder) {
    // Walks the folder recursively and keeps regular files only, keyed by path relative to
    // `folder`. The top-level .out and .err files are included.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] =
                read_file(entry.path().string());
    }
    return files;
}

// 120 is the classic count, so one point runs on the compiled parts and one on the run-time ones.
const std::vector<std::string> SWEEP{
    "sweep", "--vary", "mutation_points=30,120", "--seeds", "5:3", "--jobs", "2", "--quiet"};

// One full sweep runs once for the suite: mutation_points 30 and 120 over seeds 5 to 7, written to
// the points folder, s.json and s.csv. The heap TempDir keeps these files readable in every test.
class SweepProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        whole_dir_ = new TempDir;
        whole_ =
            run_study(*whole_dir_,
                      joined(SWEEP, {"--out", "points", "--summary", "s.json", "--csv", "s.csv"}));
    }
    static void TearDownTestSuite() { delete whole_dir_; }

    // Each point's CSV is named after its setting, e.g. points/mutation_points=30.csv.
    static std::string point_csv(const std::string& value) {
        return read_file(whole_dir_->file("points/mutation_points=" + value + ".csv"));
    }

    static TempDir* whole_dir_;
    static Finished whole_;
};
TempDir* SweepProgram::whole_dir_ = nullptr;
Finished SweepProgram::whole_;

// Each point must equal a plain study with that value set, run on one job while the sweep used
// two, so job count cannot change the rows.
TEST_F(SweepProgram, EachPointIsTheStudyOfItsSettings) {
    ASSERT_EQ(whole_.status, 0) << whole_.err;
    EXPECT_EQ(whole_.err, "");
    const nlohmann::json sweep = nlohmann::json::parse(read_file(whole_dir_->file("s.json")));
    ASSERT_EQ(sweep["points"].size(), 2u);
    // Binds each literal to a std::string, so the `value == "30"` test below compares contents.
    for (const std::string value : {"30", "120"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        const Finished study =
            run_study(dir, {"--set", "mutation_points=" + value, "--seeds", "5:3", "--jobs", "1",
                            "--quiet", "--out", "s.csv", "--summary", "s.json"});
        ASSERT_EQ(study.status, 0) << study.err;
        // The point's CSV must be byte for byte the study's CSV.
        EXPECT_EQ(point_csv(value), read_file(dir.file("s.csv")));
        // The point's summary, rebuilt from its file, is the study's.
        const Finished summarized = run_study(
            dir, {"summarize", whole_dir_->file("points/mutation_points=" + value + ".csv"),
                  "--summary", "p.json"});
        // The summary rebuilt from the point's file must equal the study's own JSON.
        ASSERT_EQ(summarized.status, 0) << summarized.err;
        EXPECT_EQ(read_file(dir.file("p.json")), read_file(dir.file("s.json")));
        // And the sweep's row says what the study's summary says.
        const nlohmann::json alone = nlohmann::json::parse(read_file(dir.file("s.json")));
        // Points appear in the order of the --vary values: 30 first, 120 second.
        const nlohmann::json& row = sweep["points"][value == "30" ? 0 : 1];
        EXPECT_EQ(row["settings"]["mutation_points"], std::stoi(value));
        // Each listed summary key of the sweep row must equal the standalone study's value.
        for (const char* key :
             {"seeds", "experiments", "runs", "solved_runs", "success_rate", "ci95_low",
              "ci95_high", "effort", "effort_generation", "experiment"})
            EXPECT_EQ(row[key], alone[key]) << key;
    }
}

// Summarizing the points folder alone must rebuild the sweep's stdout, JSON and CSV.
TEST_F(SweepProgram, SummarizeRebuildsTheSummaryFromTheFiles) {
    TempDir dir;
    const Finished again = run_study(dir, {"sweep", "summarize", whole_dir_->file("points"),
                                           "--summary", "s.json", "--csv", "s.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, whole_.out);
    EXPECT_EQ(read_file(dir.file("s.json")), read_file(whole_dir_->file("s.json")));
    EXPECT_EQ(read_file(dir.file("s.csv")), read_file(whole_dir_->file("s.csv")));
}

// The cluster's way: each point, and each shard of a point, run on its own into folders of
// their own, then merged.
TEST_F(SweepProgram, PointsAndShardsRunApartMergeToTheWholeSweep) {
    TempDir dir;
    // --list-points prints index, file name and settings, separated by tabs. It runs nothing and
    // makes no folder.
    const Finished listed = run_study(dir, joined(SWEEP, {"--list-points"}));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "0\tmutation_points=30.csv\tmutation_points=30\n"
              "1\tmutation_points=120.csv\tmutation_points=120\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("points")));
    const std::vector<std::string> base{"sweep", "--vary", "mutation_points=30,120", "--quiet"};
    // Point 0 is split into seeds 5–6 and seed 7 in separate folders; point 1 runs all of 5–7.
    // Together they cover the fixture's seeds 5:3 for both points.
    const std::vector<std::vector<std::string>> tasks{
        {"--point", "0", "--seeds", "5:2", "--out", "shard-0"},
        {"--point", "0", "--seeds", "7:1", "--out", "shard-1"},
        {"--point", "1", "--seeds", "5:3", "--out", "shard-0"},
    };
    for (const auto& task : tasks) {
        const Finished ran = run_study(dir, joined(base, task));
        ASSERT_EQ(ran.status, 0) << ran.err;
    }
    // Merging the two folders must reproduce the fixture's stdout and JSON.
    const Finished merged =
        run_study(dir, {"sweep", "summarize", "shard-0", "shard-1", "--summary", "s.json"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole_.out);
    EXPECT_EQ(read_file(dir.file("s.json")), read_file(whole_dir_->file("s.json")));
}

// Long enough points that the kill lands inside the second one.
TEST(SweepResume, AKilledSweepResumesToTheSameFiles) {
    // Twelve seeds on one job keep each point long, and the order of work fixed.
    const std::vector<std::string> sweep{"sweep",   "--vary",    "mutation_points=30,120",
                                         "--seeds", "1:12",      "--jobs",
                                         "1",       "--quiet",   "--out",
                                         "points",  "--summary", "s.json",
                                         "--csv",   "s.csv"};
    TempDir whole;
    const Finished uninterrupted = run_study(whole, sweep);
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;
    TempDir dir;
    const pid_t child = start_study(dir, sweep);
    const std::string second = dir.file("points/mutation_points=120.csv");
    // Waits for a header and one seed's rows in the second point's file, so the first point is
    // already complete when the kill lands.
    wait_for_lines(second, 1 + RUN_COUNT);
    kill(child, SIGKILL);
    ASSERT_EQ(wait_study(dir, child).status, 128 + SIGKILL);
    // The second point's file is shorter than the reference, showing the kill came before it was
    // finished.
    EXPECT_LT(read_file(second).size(),
              read_file(whole.file("points/mutation_points=120.csv")).size());
    // No summary exists before the sweep finishes.
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.json")));
    const Finished resumed = run_study(dir, sweep);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, uninterrupted.out);
    const auto expected = files_under(whole.path());
    // File counts must match, .out and .err included, so no stray or missing file is left.
    EXPECT_EQ(files_under(dir.path()).size(), expected.size());
    for (const auto& [name, content] : expected) {
        // Top-level dot files hold each run's own stdout and stderr, so their contents are not
        // compared.
        if (name[0] == '.') continue;
        EXPECT_EQ(read_file(dir.file(name)), content) << name;
    }
}

TEST(SweepArguments, RefusedBeforeAnyWork) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<Case> cases{
        // RIS needs a head of at least 3: the point is named and nothing runs.
        {{"--vary", "head=7,2"}, 65, "point head=2 is refused"},
        {{"--vary", "head=7,x"}, 64, "--vary: head=x is not a setting"},
        {{"--vary", "heads=1,2"}, 64, "'heads' is not a setting"},
        {{"--vary", "head=7,"}, 64, "has an empty value"},
        {{"--vary", "head=9:3:1"}, 64, "FIRST <= LAST"},
        {{"--vary", "head=3:9:0"}, 64, "STEP >= 1"},
        {{"--vary", "head=1:100000:1"}, 64, "more than 10000 values"},
        {{"--vary", "head=5,7", "--vary", "head=3"}, 64, "--vary head is given twice"},
        {{"--vary", "head=5,7", "--vary", "genes=1,2", "--vary", "runs=1"}, 64, "at most two"},
        {{"--vary", "head=5,5"}, 64, "are the same experiment"},
        {{"--vary", "head=5,7", "--set", "frobnicate=1"}, 64, "unknown setting frobnicate"},
        {{"--vary", "head=5,7", "--point", "2"}, 64, "--point 2 is not a point"},
        {{"--vary", "head=5,7", "--experiment", "missing.toml"}, 65, "missing.toml"},
        {{"--vary", "population=60,0"}, 65, "point population=0 is refused"},
        // Refused once the folders would be made: they are not left behind, empty.
        {{"--vary", "head=5,7", "--dynamics", "--summary", "points/head=5.csv"},
         64,
         "names the same file as the point"},
        {{"--vary", "runs=1000,1001", "--set", "generations=20000", "--dynamics"},
         64,
         "--dynamics: an experiment of 1000 runs"},
    };
    // Each case gets "sweep" in front and fixed seeds and --out after, so only the varied
    // arguments differ between cases.
    for (const Case& c : cases) {
        TempDir dir;
        const Finished refused = run_study(
            dir, joined(joined({"sweep"}, c.arguments), {"--seeds", "1:2", "--out", "points"}));
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(refused.status, c.status) << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        // Each refusal is exactly one stderr line containing the case's message, and no points
        // folder is made.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("points")));
    }
    // Nothing was made for a refused sweep, not even its folder.
    TempDir dir;
    // Even with a different --out name, the refused sweep leaves no folder behind.
    EXPECT_EQ(
        run_study(dir, {"sweep", "--vary", "head=7,2", "--seeds", "1:2", "--out", "p"}).status, 65);
    EXPECT_FALSE(std::filesystem::exists(dir.file("p")));
}

TEST(SweepArguments, ValuesWithCommasAndQuotesKeepDistinctFiles) {
    TempDir dir;
    // Each --vary holds two values that contain commas or quotes, giving 2 × 2 = 4 points whose
    // file names must stay distinct.
    const Finished listed =
        run_study(dir, {"sweep", "--vary", R"(functions="+-*/","+-*/Q")", "--vary",
                        "ris_lengths=[1, 2, 3],[3,2,1]", "--list-points"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find('\t');
        // Takes the second tab-separated field of each listed line, which is the point's file
        // name.
        names.push_back(line.substr(first + 1, line.find('\t', first + 1) - first - 1));
    }
    ASSERT_EQ(names.size(), 4u) << listed.out;
    for (const std::string& name : names) {
        // A file name may contain no '/' or '"', and no two points may share a name.
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_EQ(name.find('"'), std::string::npos) << name;
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
}

// A setting added after the first ones is named in every point's settings, its default included,
// while a study's own summary names it only where it is set.
TEST(SweepSummary, NamesALaterSettingAtEveryPoint) {
    TempDir dir;
    // Two settings varied, two values each, give four points. Each must name both settings, and
    // the sort below lists "absolute 100" before "absolute 20" because strings compare by
    // character.
    const Finished swept = run_study(
        dir, {"sweep", "--vary", R"(error="absolute","relative")", "--vary",
              "selection_range=20,100", "--set", "runs=4", "--set", "generations=10", "--seeds",
              "1:1", "--jobs", "1", "--quiet", "--out", "points", "--summary", "s.json"});
    ASSERT_EQ(swept.status, 0) << swept.err;
    const nlohmann::json sweep = nlohmann::json::parse(read_file(dir.file("s.json")));
    ASSERT_EQ(sweep["points"].size(), 4u);
    std::vector<std::string> seen;
    for (const auto& point : sweep["points"])
        seen.push_back(point["settings"]["error"].get<std::string>() + " " +
                       std::to_string(point["settings"]["selection_range"].get<int>()));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"absolute 100", "absolute 20", "relative 100",
                                              "relative 20"}));
    // Every setting a sweep can vary, the ones of several terminals included.
    const Finished stopping =
        run_study(dir, {"sweep", "--vary", "stop_when_solved=false,true", "--set", "runs=4",
                        "--set", "generations=10", "--seeds", "1:1", "--jobs", "1", "--quiet",
                        "--out", "stops", "--summary", "t.json"});
    ASSERT_EQ(stopping.status, 0) << stopping.err;
    const nlohmann::json stops = nlohmann::json::parse(read_file(dir.file("t.json")));
    ASSERT_EQ(stops["points"].size(), 2u);
    // A second sweep varies a boolean setting; its two points must carry false and true.
    std::vector<bool> stop_values;
    for (const auto& point : stops["points"])
        stop_values.push_back(point["settings"]["stop_when_solved"].get<bool>());
    std::sort(stop_values.begin(), stop_values.end());
    EXPECT_EQ(stop_values, (std::vector<bool>{false, true}));
    // A plain study on the default experiment names none of these settings in its summary's
    // experiment.
    const Finished classic =
        run_study(dir, {"--set", "runs=4", "--seeds", "1:1", "--quiet", "--summary", "c.json"});
    ASSERT_EQ(classic.status, 0) << classic.err;
    const nlohmann::json summary = nlohmann::json::parse(read_file(dir.file("c.json")));
    EXPECT_FALSE(summary["experiment"].contains("error"));
    EXPECT_FALSE(summary["experiment"].contains("selection_range"));
    EXPECT_FALSE(summary["experiment"].contains("variables"));
}

TEST(SweepPlot, OneCurvePerValueOfTheSecondSetting) {
    if (!on_path("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
    TempDir dir;
    // genes=1:3:1 is FIRST:LAST:STEP, giving genes 1, 2 and 3. With head 5 and 7 that makes six
    // points, and the plot draws one curve per head value.
    const Finished swept =
        run_study(dir, {"sweep", "--vary", "genes=1:3:1", "--vary", "head=5,7", "--set", "runs=10",
                        "--set", "gene_transposition_count=0", "--seeds", "1:2", "--quiet", "--out",
                        "points", "--plot", "sweep.svg"});
    ASSERT_EQ(swept.status, 0) << swept.err;
    const SvgDocument svg(read_file(dir.file("sweep.svg")));
    ASSERT_TRUE(svg.well_formed());
    for (const char* title : {"head = 5", "head = 7"}) {
        // Once on the success panel and once on the effort panel, each with one path at least.
        const auto paths = svg.select(std::string("//svg:g[starts-with(@id, 'gnuplot_plot_')]"
                                                  "[svg:title='") +
                                      title + "']//svg:path/@d");
        // Each head curve needs at least one path on each of the two panels, so at least two in
        // all.
        EXPECT_GE(paths.size(), 2u) << title;
    }
    const auto texts = svg.select("//svg:text");
    // The x axis is labelled with the first varied setting.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "genes"), texts.end());
}

// The dynamics of a study agree with its CSV: each run's best record and its first perfect
// generation.
TEST(StudyDynamics, RowsAgreeWithTheRunsAndResumeToTheSameFile) {
    TempDir dir;
    // Three seeds on two jobs, writing dynamics to d.csv alongside the CSV.
    const std::vector<std::string> study{"--seeds", "3:3",   "--jobs",     "2",    "--quiet",
                                         "--out",   "s.csv", "--dynamics", "d.csv"};
    const Finished ran = run_study(dir, study);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Per run, keyed by its (seed, run) fields, the best and average fitness of each generation in
    // file order.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<int, double>>> runs;
    std::istringstream rows(read_file(dir.file("d.csv")));
    std::string line;
    std::getline(rows, line);
    EXPECT_EQ(line, "seed,run,generation,best_fitness,average_fitness");
    while (std::getline(rows, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        // A generation must equal the count already stored for its run, so generations start at 0
        // and follow each other without gaps.
        auto& generations = runs[{fields[0], fields[1]}];
        EXPECT_EQ(std::stoi(fields[2]), static_cast<int>(generations.size())) << line;
        generations.emplace_back(std::stoi(fields[3]), std::stod(fields[4]));
        EXPECT_LE(std::stod(fields[4]), std::stod(fields[3])) << "the average above the best";
    }
    std::istringstream csv(read_file(dir.file("s.csv")));
    std::getline(csv, line);
    std::size_t checked = 0;
    while (std::getline(csv, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        // operator[] would add an empty entry for a CSV row with no dynamics. The ASSERT catches
        // that, and so does the run count checked at the end.
        const auto& generations = runs[{fields[0], fields[1]}];
        ASSERT_FALSE(generations.empty()) << line;
        int best = 0;
        std::optional<int> first_perfect;
        for (std::size_t g = 0; g < generations.size(); ++g) {
            best = std::max(best, generations[g].first);
            // A best fitness of 1000 marks the first perfect generation, which must match
            // solved_at; a run that never reaches it must have an empty solved_at.
            if (!first_perfect && generations[g].first == 1000) first_perfect = static_cast<int>(g);
        }
        // The largest per-generation best must equal the run's best_fitness field.
        EXPECT_EQ(std::to_string(best), fields[3]) << line;
        EXPECT_EQ(first_perfect ? std::to_string(*first_perfect) : "", fields[2]) << line;
        ++checked;
    }
    // Each of the 3 seeds' runs appears once in the CSV and once in the dynamics.
    EXPECT_EQ(checked, 3u * RUN_COUNT);
    EXPECT_EQ(runs.size(), 3u * RUN_COUNT);

    // Killed after the first seed: the resumed study writes the same dynamics whole.
    TempDir again;
    const std::vector<std::string> one_job{"--seeds", "3:3",   "--jobs",     "1",    "--quiet",
                                           "--out",   "s.csv", "--dynamics", "d.csv"};
    const pid_t child = start_study(again, one_job);
    // Waits for the first seed's rows before the kill.
    wait_for_lines(again.file("s.csv"), 1 + RUN_COUNT);
    kill(child, SIGKILL);
    wait_study(again, child);
    // d.csv appears only when it is complete, so a killed study leaves none.
    EXPECT_FALSE(std::filesystem::exists(again.file("d.csv"))) << "only a whole file is written";
    const Finished resumed = run_study(again, one_job);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // The resumed run must write both files exactly as the uninterrupted two-job study did.
    EXPECT_EQ(read_file(again.file("d.csv")), read_file(dir.file("d.csv")));
    EXPECT_EQ(read_file(again.file("s.csv")), read_file(dir.file("s.csv")));
}

TEST(StudyDynamics, PlotDrawsBothCurvesAndRefusesWhatIsNoDynamicsFile) {
    TempDir dir;
    ASSERT_EQ(run_study(dir, {"--seeds", "1:1", "--quiet", "--dynamics", "d.csv"}).status, 0);
    // The plot is checked only when gnuplot is present; the refusals below run either way.
    if (on_path("gnuplot")) {
        const Finished drawn = run_study(dir, {"dynamics-plot", "d.csv", "--plot", "d.svg"});
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        const SvgDocument svg(read_file(dir.file("d.svg")));
        ASSERT_TRUE(svg.well_formed());
        for (const char* title : {"mean best fitness", "mean average fitness"}) {
            const auto paths = svg.select(std::string("//svg:g[starts-with(@id, "
                                                      "'gnuplot_plot_')][svg:title='") +
                                          title + "']//svg:path/@d");
            // Each title must be drawn as exactly one path.
            EXPECT_EQ(paths.size(), 1u) << title;
        }
    }
    const std::string header = "seed,run,generation,best_fitness,average_fitness\n";
    // Each malformed file with the message it must produce. For example, "1,0,0,…" then "1,0,2,…"
    // skips generation 1, and run 0 returning after run 1 is named as appearing a second time.
    const std::vector<std::pair<std::string, std::string>> bad{
        {"", "not a dynamics file"},
        {"seed,run\n1,0\n", "not a dynamics file"},
        {header, "no rows"},
        {header + "1,0,0,5\n", "not 5 fields"},
        {header + "1,0,0,5,2,7\n", "not 5 fields"},
        {header + "1,0,0,five,2\n", "not a number"},
        {header + "1,0,1,5,2\n", "generation 1 where 0 was due"},
        {header + "1,0,0,5,2\n1,0,2,5,2\n", "generation 2 where 1 was due"},
        {header + "1,0,0,5,2\n1,1,0,5,2\n1,0,0,5,2\n", "appears a second time"},
        {header + "1,0,0,5,nan\n", "not a number"},
    };
    for (const auto& [content, message] : bad) {
        write_file(dir.file("bad.csv"), content);
        const Finished refused = run_study(dir, {"dynamics-plot", "bad.csv", "--plot", "b.svg"});
        EXPECT_EQ(refused.status, 65) << content;
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
        // No plot may be written for a refused file.
        EXPECT_FALSE(std::filesystem::exists(dir.file("b.svg")));
    }
    // The plot may not replace its own input.
    EXPECT_EQ(run_study(dir, {"dynamics-plot", "d.csv", "--plot", "d.csv"}).status, 64);
    // After the refused run, d.csv still begins with its header, so it was not overwritten.
    EXPECT_EQ(read_file(dir.file("d.csv")).rfind(header, 0), 0u);
}

}  // namespace
}  // namespace gep
