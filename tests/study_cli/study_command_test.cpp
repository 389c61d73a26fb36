// gep-study's study as a user runs it: bad input, resuming after a kill or a signal or with other
// seeds, foreign and busy files.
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

TEST_F(StudyProgram, AWholeStudy) {
    EXPECT_EQ(whole_.status, 0) << whole_.err;
    EXPECT_EQ(whole_.err, "");
    // 401 lines is one header line plus 400 rows; the printed table and the JSON summary must both
    // count the same 4 experiments.
    EXPECT_EQ(lines_in(whole_csv()), 401u);
    EXPECT_NE(whole_.out.find("experiments           4\n"), std::string::npos) << whole_.out;
    EXPECT_NE(whole_json().find("\"experiments\": 4"), std::string::npos);
}

// A run of the fixture's study is killed partway, and the same command must then rebuild exactly
// the file, summary and printed table of the fixture's uninterrupted study.
TEST_F(StudyProgram, ResumesAfterAKillAndCutsTornEnds) {
    TempDir dir;
    const pid_t child = start_study(dir, STUDY);
    // The line count asked for is the header plus two seeds of RUN_COUNT rows, so the kill lands
    // only after some complete rows are on disk.
    wait_for_lines(dir.file("s.csv"), 1 + 2 * RUN_COUNT);
    kill(child, SIGKILL);
    // SIGKILL cannot be caught, so the status is 128 plus the signal number, 137 on Linux, and the
    // program gets no chance to tidy its file.
    EXPECT_EQ(wait_study(dir, child).status, 128 + SIGKILL);
    const std::string killed = read_file(dir.file("s.csv"));
    // rfind with position 0 only tests whether the whole file starts with the killed one, so this
    // proves every surviving byte matches the uninterrupted study.
    EXPECT_EQ(whole_csv().rfind(killed, 0), 0u) << "a killed study leaves a prefix";
    // Strictly shorter means the kill landed before the study finished, so the resume below has
    // real work to do.
    EXPECT_LT(killed.size(), whole_csv().size());

    // Whatever the kill left, plus a torn half line, is completed to the uninterrupted file.
    write_file(dir.file("s.csv"), killed + "13,0,,98");
    const Finished resumed = run_study(dir, STUDY);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), whole_csv());
    EXPECT_EQ(read_file(dir.file("s.json")), whole_json());
    EXPECT_EQ(resumed.out, whole_.out);
}

// Ctrl-C at a terminal and SIGTERM from a batch scheduler both end the study between seeds.
// Two jobs and enough seeds that the signal lands while workers are busy.
TEST(StudySignals, StopWith130KeepingWholeSeedsAndTheSameCommandResumes) {
    // Thirty seeds over two jobs keep the workers busy long enough that the signal arrives
    // mid-study.
    const std::vector<std::string> study{"--seeds", "1:30",  "--jobs",    "2",     "--quiet",
                                         "--out",   "s.csv", "--summary", "s.json"};
    const TempDir whole_dir;
    const Finished whole = run_study(whole_dir, study);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string whole_csv = read_file(whole_dir.file("s.csv"));

    // Both signals go through the same checks; SCOPED_TRACE tags each failure with the signal's
    // name.
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        const TempDir dir;
        const pid_t child = start_study(dir, study);
        // The header plus one seed's rows must exist first, so at least one whole seed can be
        // kept.
        wait_for_lines(dir.file("s.csv"), 1 + RUN_COUNT);
        kill(child, signal);
        const Finished stopped = wait_study(dir, child);
        // Both signals end with 130, the 128 + SIGINT convention, even for SIGTERM.
        EXPECT_EQ(stopped.status, 130);
        // Stopped, the study prints no table, and its single stderr line is the resume hint
        // checked below.
        EXPECT_EQ(stopped.out, "");
        EXPECT_EQ(lines_in(stopped.err), 1u) << stopped.err;
        const std::string kept = read_file(dir.file("s.csv"));
        // The whole-seed count is derived by integer division; if RUN_COUNT were 10 and 26 lines
        // were kept, this gives 2, and the next check fails because 1 + 2 * 10 is 21, not 26.
        const std::size_t seed_count = (lines_in(kept) - 1) / RUN_COUNT;
        EXPECT_EQ(lines_in(kept), 1 + seed_count * RUN_COUNT) << "a torn seed";
        EXPECT_EQ(whole_csv.rfind(kept, 0), 0u) << "kept seeds differ from a whole study's";
        // A kept file as long as the whole one would mean the signal came after the study had
        // ended.
        EXPECT_LT(kept.size(), whole_csv.size()) << "the study ended before the signal";
        EXPECT_NE(
            stopped.err.find(std::to_string(seed_count) + " complete experiments are in s.csv"),
            std::string::npos)
            << stopped.err;
        EXPECT_NE(stopped.err.find("the same command resumes"), std::string::npos);
        // No summary is written when the study stops early; only the resume writes it.
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.json")));

        // Resuming uses the exact same arguments as the interrupted run, as the message on stderr
        // promises.
        const Finished resumed = run_study(dir, study);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(read_file(dir.file("s.csv")) == whole_csv)
            << "the resumed file differs from an uninterrupted study's";
        EXPECT_EQ(read_file(dir.file("s.json")), read_file(whole_dir.file("s.json")));
        EXPECT_EQ(resumed.out, whole.out);
    }
}

// A CSV that is not a study file is refused with 65 and left untouched; a file locked by another
// holder is refused with 75.
TEST_F(StudyProgram, RefusesForeignAndBusyFiles) {
    TempDir dir;
    const std::string foreign = "name,value\nx,1\n";
    write_file(dir.file("s.csv"), foreign);
    const Finished refused = run_study(dir, STUDY);
    EXPECT_EQ(refused.status, 65);
    // The error names the file and its first line, where the foreign header sits.
    EXPECT_NE(refused.err.find("s.csv line 1"), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), foreign);

    write_file(dir.file("s.csv"), "");
    // flock works on a read-only descriptor too, so this exclusive, non-blocking lock stands for
    // another study holding the file.
    const int held = open(dir.file("s.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Finished busy = run_study(dir, STUDY);
    // The lock is released only after run_study returns, so the study ran the whole time while the
    // file was held.
    close(held);
    EXPECT_EQ(busy.status, 75);
    EXPECT_NE(busy.err.find("in use by another study"), std::string::npos) << busy.err;
    // A busy file is not touched, not even truncated or given a header.
    EXPECT_EQ(read_file(dir.file("s.csv")), "");
}

// Without a gnuplot to draw with, the study still writes its CSV, summary and table, but exits 69
// with one line naming the package to install.
TEST_F(StudyProgram, WithoutGnuplotThePlotIsMissingButNothingElse) {
    TempDir dir;
    std::vector<std::string> arguments = STUDY;
    arguments.insert(arguments.end(), {"--plot", "s.svg"});
    // The third argument takes the same place as the search path passed to start_study in
    // AToolThatHangsEndsWithTheStudy, so no gnuplot can be found here.
    const Finished run = run_study(dir, arguments, "/nonexistent");
    EXPECT_EQ(run.status, 69);
    EXPECT_NE(run.err.find("gnuplot-nox"), std::string::npos) << run.err;
    EXPECT_EQ(lines_in(run.err), 1u) << run.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), whole_csv());
    EXPECT_EQ(read_file(dir.file("s.json")), whole_json());
    EXPECT_EQ(run.out, whole_.out);
    // No SVG appears at all, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.svg")));
}

// Started again on its --out file with other --seeds, a study goes on only when its summary
// stays that of the whole file and the rows stay in seed order: the range must hold every seed
// of the file and add only larger ones.
TEST(StudyResume, ADifferentSeedsRangeMayOnlyAddLargerSeeds) {
    // Builds the exact refusal for a file holding a seed that the new range leaves out.
    const auto outside = [](const std::string& seed, const std::string& range) {
        return "gep-study: s.csv holds experiment " + seed + ", outside --seeds " + range +
               "; use the same --seeds or another --out file.\n";
    };
    // Builds the exact refusal for a range that would append seeds smaller than the file's
    // largest.
    const auto out_of_order = [](const std::string& largest, const std::string& range) {
        return "gep-study: s.csv already holds seeds up to " + largest + "; --seeds " + range +
               " would add smaller ones out of order; use another --out file and summarize "
               "both.\n";
    };
    // Each case builds a file from the studies in `made`, reruns with `then`, and expects a status
    // and exact stderr. Ranges read as start:count, as the expected errors show: a file of 1:2
    // holds seeds 1 and 2, so 1:1 drops seed 2. A file of 1:1 and 3:1 holds seeds 1 and 3, so 1:4
    // would append seed 2 after 3.
    const struct {
        std::vector<const char*> made;  // studies whose rows make up the file, in this order
        const char* then;
        int status;
        std::string err;
    } cases[] = {
        {{"1:3"}, "1:3", 0, ""},
        {{"1:2"}, "1:4", 0, ""},
        {{"1:2"}, "1:1", 64, outside("2", "1:1")},
        {{"1:2"}, "2:3", 64, outside("1", "2:3")},
        {{"1:2"}, "3:2", 64, outside("1", "3:2")},
        {{"2:2"}, "1:4", 64, out_of_order("3", "1:4")},
        {{"1:1", "3:1"}, "1:4", 64, out_of_order("3", "1:4")},
    };
    for (const auto& c : cases) {
        std::string made;
        for (const char* range : c.made)
            made += std::string(range) + " ";
        // shown labels failures with the whole history, for example "1:1 3:1 then 1:4".
        const std::string shown = made + "then " + c.then;
        const TempDir dir;
        std::string file;
        for (const char* range : c.made) {
            const TempDir part;
            const Finished run = run_study(part, {"--seeds", range, "--quiet", "--out", "s.csv"});
            ASSERT_EQ(run.status, 0) << shown << ": " << run.err;
            const std::string rows = read_file(part.file("s.csv"));
            // Each later study's header line is dropped, so the joined file has one header with
            // the rows in the order of `made`.
            file += file.empty() ? rows : rows.substr(rows.find('\n') + 1);
        }
        // A torn end, as a kill leaves it: cut when the study goes on, kept when it is refused.
        file += "9,0,,98";
        write_file(dir.file("s.csv"), file);

        const std::vector<std::string> again{"--seeds", c.then,  "--jobs", "2",
                                             "--quiet", "--out", "s.csv"};
        const Finished run = run_study(dir, again);
        EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
        // A refused run must print nothing and leave the file byte for byte, torn end included.
        if (c.status != 0) {
            EXPECT_EQ(run.err, c.err) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_TRUE(read_file(dir.file("s.csv")) == file) << shown << ": the file changed";
            continue;
        }
        EXPECT_EQ(run.err, "") << shown;
        // A successful resume is compared with one fresh study of the same range, which proves the
        // rows and their order match.
        const TempDir fresh_dir;
        const Finished fresh = run_study(fresh_dir, again);
        ASSERT_EQ(fresh.status, 0) << shown << ": " << fresh.err;
        EXPECT_TRUE(read_file(dir.file("s.csv")) == read_file(fresh_dir.file("s.csv")))
            << shown << ": the file differs from one study of " << c.then;
        // Summarizing the resumed file must print what the resuming run printed, so its summary
        // covers the whole file and not only the seeds it added.
        const Finished summarized = run_study(dir, {"summarize", "s.csv"});
        EXPECT_EQ(summarized.status, 0) << shown << ": " << summarized.err;
        EXPECT_EQ(run.out, summarized.out) << shown;
    }
}

// A study of another experiment: its file opens with the experiment, each seed's rows are those
// of `gep` with the same file, a killed study resumes to the same file, and another experiment
// is never mixed in, neither by resuming nor by summarizing.
TEST(StudyExperiment, KnowsItsExperimentAndRefusesAnother) {
    // A small experiment: 7 runs of 12 generations, 2 genes with a head of 5, three fitness cases.
    TempDir dir;
    write_file(dir.file("small.toml"),
               "runs = 7\ngenerations = 12\npopulation = 20\ngenes = 2\nhead = 5\n"
               "cases = [[1, 3], [2, 7], [3, 13]]\nmutation_points = 30\n"
               "one_point_pairs = 2\ngene_recombination_pairs = 5\n");
    // Seeds 5:3 are seeds 5, 6 and 7, so the file holds 3 * 7 runs.
    const std::vector<std::string> study{"--experiment", "small.toml", "--seeds",
                                         "5:3",          "--quiet",    "--out",
                                         "s.csv",        "--summary",  "s.json"};
    const Finished whole = run_study(dir, study);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string csv = read_file(dir.file("s.csv"));
    // The CSV opens with commented lines recording the experiment, before the column header.
    EXPECT_EQ(csv.rfind("# experiment\n# runs = 7\n# generations = 12\n", 0), 0u) << csv;
    const std::size_t header = csv.find("seed,run,solved_at,best_fitness,best_chromosome\n");
    ASSERT_NE(header, std::string::npos);
    const std::string rows = csv.substr(header);
    // One header line plus 3 seeds of 7 runs gives 22 lines.
    EXPECT_EQ(lines_in(rows), 1u + 3 * 7);
    // Every row's chromosome has the experiment's length: 2 genes of 5 + 6.
    std::istringstream lines(rows.substr(rows.find('\n') + 1));
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(line.size() - line.rfind(',') - 1, 22u) << line;

    // Seed 5 of the same experiment through gep: its success rate is the share of its solved rows.
    std::istringstream seed_rows(rows);
    // Skips the column header.
    std::getline(seed_rows, line);
    int solved = 0;
    while (std::getline(seed_rows, line)) {
        // A seed-5 row with no empty field counts as solved; unsolved rows leave solved_at empty,
        // which shows as ",,".
        if (line.rfind("5,", 0) == 0 && line.find(",,") == std::string::npos) ++solved;
    }
    // gep runs through the shell in the study's folder. The line piped to its standard input names
    // r.txt, the file read back below as its report.
    const std::string command = std::string("cd ") + dir.path().string() +
                                " && printf 'r.txt y\\n' | " + GEP_BINARY +
                                " --experiment small.toml --seed 5 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ostringstream rate;
    // Formatted with the stream's default precision, as gep's own line has to be; 3 solved runs
    // give "Success rate: 0.428571".
    rate << "Success rate: " << solved * (1.0 / 7) << "\n";
    const std::string report = read_file(dir.file("r.txt"));
    EXPECT_EQ(report.substr(report.rfind("Success rate: ")), rate.str());

    const auto json = nlohmann::json::parse(read_file(dir.file("s.json")));
    // Twelve cumulative-success entries, the same count as generations = 12.
    EXPECT_EQ(json["cumulative_success"].size(), 12u);
    // 21 runs are 3 seeds times 7 runs.
    EXPECT_EQ(json["runs"], 21);
    EXPECT_EQ(json["experiment"]["population"], 20);

    // Killed after its first seed, the study resumes to the same file.
    write_file(dir.file("s.csv"),
               csv.substr(0, header) + rows.substr(0, rows.find("\n6,") + 1) + "6,0,");
    const Finished resumed = run_study(dir, study);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), csv);
    EXPECT_EQ(resumed.out, whole.out);

    // Another experiment on the same file, or summarized with it, is refused.
    const Finished other = run_study(dir, {"--experiment", "small.toml", "--set", "head=6",
                                           "--seeds", "5:3", "--quiet", "--out", "s.csv"});
    EXPECT_EQ(other.status, 65);
    EXPECT_NE(other.err.find("s.csv holds another experiment: its head differs"), std::string::npos)
        << other.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), csv);
    // classic.csv comes from the default experiment, whose runs differ from this one's 7, so
    // summarizing the two together must be refused.
    ASSERT_EQ(run_study(dir, {"--seeds", "5:1", "--quiet", "--out", "classic.csv"}).status, 0);
    const Finished mixed = run_study(dir, {"summarize", "s.csv", "classic.csv"});
    EXPECT_EQ(mixed.status, 65);
    EXPECT_NE(mixed.err.find("classic.csv holds another experiment than s.csv: its runs differs"),
              std::string::npos)
        << mixed.err;
    // Summarizing the study's file alone reproduces its printed table and its JSON summary byte
    // for byte.
    const Finished summarized = run_study(dir, {"summarize", "s.csv", "--summary", "m.json"});
    ASSERT_EQ(summarized.status, 0) << summarized.err;
    EXPECT_EQ(summarized.out, whole.out);
    EXPECT_EQ(read_file(dir.file("m.json")), read_file(dir.file("s.json")));
}

TEST(StudyArguments, BadInputIsRefusedAndNothingWritten) {
    // Every case must fail as bad usage, write no output and print exactly one line: malformed or
    // zero seed ranges, a start whose range passes 4294967295 (2^32 - 1), bad job counts, unknown
    // options or keys, a --set without a value, no arguments, a stray word, and summarize with no
    // file.
    const std::vector<std::vector<std::string>> cases{
        {"--seeds", "5"},
        {"--seeds", "5:"},
        {"--seeds", ":5"},
        {"--seeds", "5:0"},
        {"--seeds", "a:b"},
        {"--seeds", "4294967295:2"},
        {"--seeds", "1:2", "--jobs", "0"},
        {"--seeds", "1:2", "--jobs", "abc"},
        {"--seeds", "1:2", "--jobs", "+2"},
        {"--seeds", "1:2", "--jobs", "4097"},
        {"--seeds", "1:2", "--frobnicate"},
        {"--seeds", "1:2", "--set", "frobnicate=1"},
        {"--seeds", "1:2", "--set", "runs"},
        {},
        {"--seeds", "1:2", "stray"},
        {"summarize"},
    };
    for (const auto& arguments : cases) {
        TempDir dir;
        std::vector<std::string> all = arguments;
        // Output options are added to every command except summarize, so a refused run would
        // otherwise create these files.
        for (const char* output : {"--out", "s.csv", "--summary", "s.json"})
            if (arguments.empty() || arguments[0] != "summarize") all.emplace_back(output);
        const Finished run = run_study(dir, all);
        // Failures are labeled with the last argument, the one each case is about.
        const std::string shown = arguments.empty() ? "(none)" : arguments.back();
        EXPECT_EQ(run.status, 64) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(lines_in(run.err), 1u) << shown << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.csv"))) << shown;
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.json"))) << shown;
    }
    // A word where a number belongs is not "out of range".
    const struct {
        const char* jobs;
        const char* says;
    } jobs_cases[] = {{"abc", "'abc' is not a whole number"},
                      {"+2", "'+2' is not a whole number"},
                      {"0", "'0' is not 1 to 4096"},
                      {"4097", "'4097' is not 1 to 4096"}};
    for (const auto& c : jobs_cases) {
        TempDir dir;
        const Finished run = run_study(dir, {"--seeds", "1:2", "--jobs", c.jobs});
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.jobs << ": " << run.err;
    }
}

// Every entry under `dir` but the captured streams, with what it is: a link's target, a file's
// content, or its kind.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
        if (name == ".out" || name == ".err") continue;
        // Links are checked first because is_regular_file follows a link; a link is recorded by
        // its target and never read through.
        if (entry.is_symlink())
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = read_file(entry.path().string());
        else
            entries[name] = entry.is_directory() ? "folder" : "other";
    }
    return entries;
}

// An output that cannot be written is refused before the first seed runs: no CSV appears.
TEST(StudyArguments, OutputsThatCannotBeWrittenAreRefusedBeforeAnyWork) {
    TempDir dir;
    // A dangling link whose target folder is missing, so writing through it fails the same way as
    // a missing folder.
    std::filesystem::create_symlink("none/s.json", dir.file("dangling.json"));
    const std::pair<std::string, std::string> cases[] = {{"--out", "none/s.csv"},
                                                         {"--summary", "none/s.json"},
                                                         {"--plot", "none/s.svg"},
                                                         {"--summary", "dangling.json"}};
    for (const auto& [option, name] : cases) {
        std::vector<std::string> arguments{"--seeds", "1:1", "--quiet", option, name};
        // For the other options --out s.csv is added too, so that option's own path is what fails.
        if (option != "--out") arguments.insert(arguments.end(), {"--out", "s.csv"});
        const Finished run = run_study(dir, arguments);
        // Status 2, with the message naming the option and the missing folder, before any seed is
        // run.
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.err, "gep-study: " + option + " " + name +
                               " cannot be written: none: No such file or directory; nothing was "
                               "run.\n")
            << name;
        // No CSV proves nothing was run, even where --out itself was valid.
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.csv"))) << name;
    }
}

// An output is a regular file or a new one: a device, a FIFO or a folder, named or behind a link,
// is refused before the first seed runs, and left as it was.
TEST(StudyArguments, AnOutputMustBeARegularFile) {
    TempDir dir;
    // A FIFO would block a writer opened on it, so it must be refused without being opened for
    // writing.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    // A link to a device is refused just like the device named directly.
    std::filesystem::create_symlink("/dev/null", dir.file("null-link"));
    const auto before = snapshot(dir);
    const std::pair<const char*, const char*> targets[] = {{"/dev/null", "a device"},
                                                           {"/dev/full", "a device"},
                                                           {"null-link", "a device"},
                                                           {"fifo", "a FIFO"},
                                                           {"folder", "a folder"}};
    // Each const char* becomes a std::string, so the option can be joined with + and compared with
    // != below.
    for (const std::string option : {"--out", "--summary", "--plot"}) {
        for (const auto& [target, kind] : targets) {
            const std::string shown = option + " " + target;
            std::vector<std::string> arguments{"--seeds", "1:1", "--quiet", option, target};
            if (option != "--out") arguments.insert(arguments.end(), {"--out", "s.csv"});
            const Finished run = run_study(dir, arguments);
            EXPECT_EQ(run.status, 64) << shown;
            EXPECT_EQ(run.err, "gep-study: " + shown + " is " + kind +
                                   ", not a regular file; nothing was run.\n")
                << shown;
            EXPECT_EQ(run.out, "") << shown;
            // The snapshot also shows that the FIFO, the folder and the link are unchanged.
            EXPECT_TRUE(snapshot(dir) == before) << shown << ": a file changed";
        }
    }
    // Both expectations of "a device" rest on these two paths really being character devices on
    // the test machine.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Each output option follows a link to the file it names, which is written, and the link stays.
TEST(StudyArguments, AnOutputThroughALinkWritesItsFile) {
    // Each output is named through a link into real/; the study must write the link's target and
    // keep the link itself.
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    const struct {
        const char* option;
        const char* link;
        const char* file;  // the link's target, in real/
        bool exists;       // before the study
    } cases[] = {
        {"--out", "l.csv", "s.csv", false},
        {"--summary", "l.json", "s.json", true},
        {"--plot", "l.svg", "s.svg", true},
    };
    // Without gnuplot the plot case is left out entirely, so the other outputs are still tested.
    const bool gnuplot = on_path("gnuplot");
    const auto left_out = [gnuplot](const char* option) {
        return std::string(option) == "--plot" && !gnuplot;
    };
    std::vector<std::string> arguments{"--seeds", "1:1", "--quiet"};
    for (const auto& c : cases) {
        if (left_out(c.option)) continue;
        std::filesystem::create_symlink(std::string("real/") + c.file, dir.file(c.link));
        // Existing targets hold "old", so a rewrite shows in their content.
        if (c.exists) write_file(dir.file(std::string("real/") + c.file), "old");
        arguments.insert(arguments.end(), {c.option, c.link});
    }
    // The second time the study is complete and only the summaries are written again.
    for (const char* time : {"first", "again"}) {
        const Finished run = run_study(dir, arguments);
        ASSERT_EQ(run.status, 0) << time << ": " << run.err;
        for (const auto& c : cases) {
            if (left_out(c.option)) continue;
            const std::string shown = std::string(time) + " " + c.option;
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link))) << shown;
            const std::string written = read_file(dir.file(std::string("real/") + c.file));
            EXPECT_NE(written, "old") << shown;
            EXPECT_FALSE(written.empty()) << shown;
        }
        EXPECT_EQ(lines_in(read_file(dir.file("real/s.csv"))), 1 + RUN_COUNT) << time;
        // real/ must hold exactly one file per output given. arguments holds three fixed words
        // plus two per output: with three outputs 9 / 2 - 1 = 3, and with the plot left out 7 / 2
        // - 1 = 2. Any extra entry is a leftover partial file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("real")),
                                std::filesystem::directory_iterator()),
                  std::ssize(arguments) / 2 - 1)
            << time << ": a partial file was left";
    }
}

// No output may name an input or another output, however it is spelled: each such command is
// refused before any work and leaves every file as it was.
TEST_F(StudyProgram, NoOutputNamesAnInputOrAnotherOutput) {
    // Every command below names one file twice, through a second name, a "./" path, a hard link, a
    // symbolic link, or a drawing path that lands on an input, and each must be refused with 64
    // and that pair named.
    TempDir dir;
    write_file(dir.file("s.csv"), whole_csv());
    std::filesystem::create_hard_link(dir.file("s.csv"), dir.file("hard.csv"));
    std::filesystem::create_symlink("s.csv", dir.file("link.csv"));
    write_file(dir.file("e.toml"), "runs = 7\n");
    std::filesystem::create_directory(dir.file("trees"));
    // A link where a tree drawing would go, pointing back at the study's CSV.
    std::filesystem::create_symlink("../s.csv", dir.file("trees/solution-2.svg"));
    // A study's file under the name of a drawing, in the folder the drawings go to.
    std::filesystem::create_directory(dir.file("drawn"));
    write_file(dir.file("drawn/solution-1.svg"), whole_csv());
    const auto before = snapshot(dir);
    const struct {
        std::vector<std::string> arguments;
        std::string clash;
    } cases[] = {
        {{"summarize", "s.csv", "--summary", "s.csv"},
         "--summary s.csv names the same file as the input s.csv"},
        {{"summarize", "s.csv", "--plot", "s.csv"},
         "--plot s.csv names the same file as the input s.csv"},
        {{"summarize", "s.csv", "--plot", "./s.csv"},
         "--plot ./s.csv names the same file as the input s.csv"},
        {{"summarize", "s.csv", "--summary", "link.csv"},
         "--summary link.csv names the same file as the input s.csv"},
        {{"summarize", "hard.csv", "--plot", "s.csv"},
         "--plot s.csv names the same file as the input hard.csv"},
        {{"--seeds", "1:3", "--out", "same.csv", "--summary", "same.csv"},
         "--summary same.csv names the same file as --out same.csv"},
        {{"--seeds", "1:3", "--out", "x.csv", "--plot", "x.csv"},
         "--plot x.csv names the same file as --out x.csv"},
        {{"--seeds", "11:4", "--out", "s.csv", "--summary", "link.csv"},
         "--summary link.csv names the same file as --out s.csv"},
        {{"--seeds", "1:3", "--summary", "n.json", "--plot", "./n.json"},
         "--plot ./n.json names the same file as --summary n.json"},
        {{"--seeds", "1:3", "--experiment", "e.toml", "--summary", "e.toml"},
         "--summary e.toml names the same file as --experiment e.toml"},
        {{"solutions", "s.csv", "--trees", "trees"},
         "--trees trees/solution-2.svg names the same file as the input s.csv"},
        {{"solutions", "s.csv", "--trees", "s.csv"},
         "--trees s.csv names the same file as the input s.csv"},
        {{"solutions", "drawn/solution-1.svg", "--trees", "drawn"},
         "--trees drawn/solution-1.svg names the same file as the input drawn/solution-1.svg"},
    };
    // The snapshot check shows that a refused command changes no file, including the CSV reached
    // through its links.
    for (const auto& c : cases) {
        const Finished run = run_study(dir, c.arguments);
        EXPECT_EQ(run.status, 64) << c.clash;
        EXPECT_EQ(run.err, "gep-study: " + c.clash + "; nothing was run.\n") << c.clash;
        EXPECT_EQ(run.out, "") << c.clash;
        EXPECT_TRUE(snapshot(dir) == before) << c.clash << ": a file changed";
    }
}

// A study whose file it may only read still resumes when nothing needs writing; when something
// does, it is refused before any work.
TEST(StudyResume, AFileThatCanOnlyBeReadResumesOnlyWhenComplete) {
    // Permission bits do not stop root, so the refusals below could not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    const Finished whole = run_study(dir, {"--seeds", "1:1", "--quiet", "--out", "s.csv"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string csv = read_file(dir.file("s.csv"));
    const struct {
        std::string content;
        const char* seeds;
        int status;
        std::string err;
    } cases[] = {
        {csv, "1:1", 0, ""},
        {csv, "1:2", 2, "gep-study: cannot write ro/s.csv: Permission denied\n"},
        {csv + "2,0,", "1:1", 2, "gep-study: cannot write ro/s.csv: Permission denied\n"},
    };
    // With the folder only readable and searchable, no new file can be created inside it, so
    // nothing can be written beside the CSV.
    const auto locked = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;
    // A complete file with the same seeds needs no writing and resumes; adding seed 2, or cutting
    // the torn "2,0," end, needs a write and is refused with 2.
    for (const auto& c : cases) {
        std::filesystem::create_directory(dir.file("ro"));
        write_file(dir.file("ro/s.csv"), c.content);
        std::filesystem::permissions(dir.file("ro/s.csv"), std::filesystem::perms::owner_read);
        std::filesystem::permissions(dir.file("ro"), locked);
        const Finished run = run_study(dir, {"--seeds", c.seeds, "--quiet", "--out", "ro/s.csv"});
        EXPECT_EQ(run.status, c.status) << c.seeds;
        EXPECT_EQ(run.err, c.err) << c.seeds;
        if (c.status == 0) {
            EXPECT_EQ(run.out, whole.out) << c.seeds;
        }
        // In every case, refused or not, the read-only file keeps its exact content.
        EXPECT_EQ(read_file(dir.file("ro/s.csv")), c.content) << c.seeds;
        // Write permission is restored first, or remove_all could not delete the file inside.
        std::filesystem::permissions(dir.file("ro"), std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir.file("ro"));
    }
}

// Help and version that cannot reach standard output are lost output, in both programs.
TEST(StudyArguments, HelpThatCannotBeWrittenIsLostOutput) {
    // Writes to /dev/full fail with "No space left on device", which stands for a full standard
    // output.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const TempDir dir;
    for (const auto& [binary, name] : {std::pair<std::string, std::string>{GEP_BINARY, "gep"},
                                       {GEP_STUDY_BINARY, "gep-study"}}) {
        for (const char* flag : {"--help", "--version"}) {
            const std::string command = binary + " " + flag + " > /dev/full 2> " + dir.file("err");
            const int raw = std::system(command.c_str());
            // A death by signal maps to -1, so only a real exit status of 2 passes.
            EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << name << " " << flag;
            EXPECT_EQ(read_file(dir.file("err")),
                      name + ": cannot write standard output: No space left on device\n")
                << name << " " << flag;
        }
    }
}

// Where --set is described, the help says what an unknown key ends with.
TEST(StudyArguments, HelpSaysAnUnknownSettingIsBadUsage) {
    const TempDir dir;
    // Both the main help and the sweep help describe --set, so both must say what an unknown key
    // leads to.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"sweep", "--help"}}) {
        const Finished help = run_study(dir, arguments);
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("--set KEY=VALUE"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("unknown KEY is bad usage, status 64"), std::string::npos)
            << help.out;
    }
}

// The study's end within `limit`; after it, gep-study is killed and nothing is returned.
std::optional<Finished> wait_study_for(const TempDir& dir, pid_t child,
                                       std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Finished finished;
    // A signal death gets 128 plus the signal number, as a shell would report it.
    finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    finished.out = read_file(dir.file(".out"));
    finished.err = read_file(dir.file(".err"));
    return finished;
}

// A gnuplot that never ends, and starts a child that never ends either: Ctrl-C (to gep-study
// alone, or to its process group as a terminal sends it) or SIGTERM ends gep-study with 130 at
// once, its time limit with 2; neither leaves the tool, its child or a picture behind.
// A plot that cannot be written whole, the disk full under it, ends with status 2 and one line;
// the earlier plot stays as it was and no partial file is left, whichever command draws it.
TEST(StudyPlots, APlotOnAFullDiskKeepsTheEarlierOne) {
    // A full disk is simulated with a file size limit, so the test needs a real gnuplot to produce
    // the picture that cannot be written.
    if (!on_path("gnuplot"))
        GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
    const TempDir dir;
    // Makes the inputs for the three plotting commands: a study with a dynamics file, and a sweep
    // into the folder sw.
    ASSERT_EQ(run_study(dir, {"--seeds", "1:2", "--quiet", "--out", "s.csv", "--dynamics", "d.csv"})
                  .status,
              0);
    ASSERT_EQ(
        run_study(dir, {"sweep", "--vary", "head=6,7", "--seeds", "1:2", "--quiet", "--out", "sw"})
            .status,
        0);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"summarize --plot", {"summarize", "s.csv", "--plot", "p.svg"}},
        {"dynamics-plot", {"dynamics-plot", "d.csv", "--plot", "p.svg"}},
        {"sweep summarize --plot", {"sweep", "summarize", "sw", "--plot", "p.svg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an earlier plot that must survive the failed write.
        write_file(dir.file("p.svg"), "earlier");
        std::set<std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            before.insert(entry.path().filename().string());

        Finished run;
        {
            // Room for the tables on standard output, not for a picture.
            const FileSizeLimit full(4096);
            run = run_study(dir, c.arguments);
        }

        EXPECT_EQ(run.status, 2) << run.err;
        // "File too large" is the system's text for EFBIG, the error a write past the file size
        // limit gets.
        EXPECT_EQ(run.err, "gep-study: cannot write p.svg: File too large\n");
        EXPECT_EQ(read_file(dir.file("p.svg")), "earlier");
        std::set<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            after.insert(entry.path().filename().string());
        // The folder's names must match exactly, so a temporary file left behind fails the test.
        EXPECT_EQ(after, before) << "a partial file was left";
    }
}

TEST_F(StudyProgram, AToolThatHangsEndsWithTheStudy) {
    const TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    // The fake gnuplot writes its own pid and the pid of a long sleep it starts, then waits on
    // that sleep forever, so the test can check both later.
    write_script(dir.file("bin/gnuplot"),
                 "echo $$ > gnuplot.pid\nsleep 1000 &\necho $! > sleep.pid\nwait\n");
    // bin comes first on the search path, so the fake gnuplot is found before any real one.
    const std::string path = dir.file("bin") + ":/usr/bin:/bin";
    const std::string interrupted = "gep-study: interrupted; p.svg was not drawn.\n";
    const struct {
        const char* name;
        int signal;  // 0: none
        bool to_group;
        std::vector<std::string> options;
        int status;
        std::string err;
    } cases[] = {
        {"SIGINT", SIGINT, false, {}, 130, interrupted},
        {"SIGTERM", SIGTERM, false, {}, 130, interrupted},
        {"Ctrl-C to the process group", SIGINT, true, {}, 130, interrupted},
        {"the time limit",
         0,
         false,
         {"--tool-timeout", "0.3"},
         2,
         "gep-study: gnuplot was still drawing p.svg after 0.3 seconds, its time limit "
         "(--tool-timeout), and was stopped.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pid files left by the previous case are removed, so the wait below sees only this case's
        // tool.
        for (const char* name : {"gnuplot.pid", "sleep.pid"})
            std::filesystem::remove(dir.file(name));
        std::vector<std::string> arguments{"summarize", whole_dir_->file("s.csv"), "--plot",
                                           "p.svg"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const pid_t child = start_study(dir, arguments, path.c_str(), c.to_group);
        // Waiting up to ten seconds for the sleep's pid means the signal lands while the tool and
        // its child are both running.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines_in(read_file(dir.file("sleep.pid"))) == 0 &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = std::chrono::steady_clock::now();
        // A negative pid sends the signal to the whole process group with that id, as a terminal
        // does for Ctrl-C; it reaches gep-study only if it leads that group.
        if (c.signal != 0) kill(c.to_group ? -child : child, c.signal);

        // Five seconds gives the study time to end on its own; past that, it is counted as hung.
        const std::optional<Finished> run =
            wait_study_for(dir, child, std::chrono::milliseconds(5000));

        // Both the tool and the sleep it started must be gone, so the study ends the tool's
        // children too, not only the tool.
        EXPECT_TRUE(process_gone(dir.file("gnuplot.pid"))) << "gnuplot outlived the study";
        EXPECT_TRUE(process_gone(dir.file("sleep.pid"))) << "gnuplot's child outlived the study";
        ASSERT_TRUE(run.has_value()) << "gep-study did not end";
        // Under two seconds shows the study did not wait for the sleep of 1000 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(run->status, c.status);
        EXPECT_EQ(run->err, c.err);
        // No name may start with p.svg, so neither a picture nor a partial file under a longer
        // name is left.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().rfind("p.svg", 0), 0u) << entry.path();
    }
}

}  // namespace
}  // namespace gep
