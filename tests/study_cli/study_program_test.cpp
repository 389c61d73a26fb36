// gep-study as a user runs it: bad input, resuming after a kill or a signal or with other seeds,
// foreign and busy files, the drawn solution trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "genome/genome.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

struct Finished {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Starts gep-study in `dir` with `arguments`; its output goes to files in `dir`.
// With `path` set, it replaces PATH, so a test can hide the drawing tools.
pid_t start_study(const TempDir& dir, const std::vector<std::string>& arguments,
                  const char* path = nullptr) {
    // The parent returns at once with the child's pid; every line below runs only in the child,
    // which either becomes gep-study or ends with status 127.
    const pid_t child = fork();
    if (child != 0) return child;
    // A failed chdir ends the child with 127, the same status a failed execv leaves, so the test
    // sees a status and no study output.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    if (path != nullptr) setenv("PATH", path, 1);
    // The names are relative, so they land in `dir` after the chdir. O_TRUNC matters because
    // resume tests run twice in one directory: a second run's Finished then holds only that run's
    // output.
    const int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // argv[0] is the binary's own path. The c_str pointers stay valid because `arguments` lives on
    // in the child until execv replaces it.
    std::vector<const char*> argv{GEP_STUDY_BINARY};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // execv returns only on failure, which falls through to the 127 exit below.
    execv(GEP_STUDY_BINARY, const_cast<char* const*>(argv.data()));
    _exit(127);
}

// Blocks until the child ends and only then reads .out and .err, so both hold everything the
// process wrote.
Finished wait_study(const TempDir& dir, pid_t child) {
    int raw = 0;
    waitpid(child, &raw, 0);
    Finished finished;
    // waitpid with no options returns only for a child that exited or was killed, so one branch
    // applies. A normal exit keeps its code; a kill maps to 128 + signal, e.g. SIGKILL (9) gives
    // 137.
    finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    finished.out = read_file(dir.file(".out"));
    finished.err = read_file(dir.file(".err"));
    return finished;
}

Finished run_study(const TempDir& dir, const std::vector<std::string>& arguments,
                   const char* path = nullptr) {
    return wait_study(dir, start_study(dir, arguments, path));
}

// Counts newline characters only, so a torn last line without its newline is not counted: "a\nb"
// gives 1.
std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Polls every 5 ms until the file holds at least `lines` complete lines or 60 seconds pass. A
// timeout returns silently and leaves the failure to the caller's later expectations.
void wait_for_lines(const std::string& path, std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines_in(read_file(path)) < lines && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Seeds 11:4 are the four seeds 11 to 14, the range the summarize tests cut into shards. Every
// StudyProgram test that resumes or reruns uses these exact arguments, so its files can be
// compared byte for byte with the fixture's.
const std::vector<std::string> STUDY{"--seeds", "11:4",  "--jobs",    "1",     "--quiet",
                                     "--out",   "s.csv", "--summary", "s.json"};

// One uninterrupted study over the same seeds, to compare resumed ones with.
class StudyProgram : public ::testing::Test {
  protected:
    // The uninterrupted study runs once for the whole suite. Its TempDir lives on the heap until
    // TearDownTestSuite, so every test can read its files and compare against whole_.
    static void SetUpTestSuite() {
        whole_dir_ = new TempDir;
        whole_ = run_study(*whole_dir_, STUDY);
    }
    static void TearDownTestSuite() { delete whole_dir_; }

    // Each call reads the file anew from the fixture's directory.
    std::string whole_csv() const { return read_file(whole_dir_->file("s.csv")); }
    std::string whole_json() const { return read_file(whole_dir_->file("s.json")); }

    static TempDir* whole_dir_;
    static Finished whole_;
};
TempDir* StudyProgram::whole_dir_ = nullptr;
Finished StudyProgram::whole_;

// With --quiet, stderr must be empty. 401 lines are one header line plus 4 seeds of 100 rows. The
// text summary pads "experiments" to a fixed column, so the match includes the exact spacing.
TEST_F(StudyProgram, AWholeStudy) {
    EXPECT_EQ(whole_.status, 0) << whole_.err;
    EXPECT_EQ(whole_.err, "");
    EXPECT_EQ(lines_in(whole_csv()), 401u);
    EXPECT_NE(whole_.out.find("experiments           4\n"), std::string::npos) << whole_.out;
    EXPECT_NE(whole_json().find("\"experiments\": 4"), std::string::npos);
}

TEST_F(StudyProgram, ResumesAfterAKillAndCutsTornEnds) {
    TempDir dir;
    const pid_t child = start_study(dir, STUDY);
    // Waits for the header plus two seeds' rows, so the kill falls after at least two finished
    // experiments and before the end, which the size check below confirms.
    wait_for_lines(dir.file("s.csv"), 1 + 2 * RUN_COUNT);
    // SIGKILL cannot be caught, so the study gets no chance to tidy its file; whatever was flushed
    // is what remains.
    kill(child, SIGKILL);
    EXPECT_EQ(wait_study(dir, child).status, 128 + SIGKILL);
    const std::string killed = read_file(dir.file("s.csv"));
    // rfind(killed, 0) == 0 holds only when `killed` is a prefix of the whole file.
    EXPECT_EQ(whole_csv().rfind(killed, 0), 0u) << "a killed study leaves a prefix";
    EXPECT_LT(killed.size(), whole_csv().size());

    // Whatever the kill left, plus a torn half line, is completed to the uninterrupted file.
    write_file(dir.file("s.csv"), killed + "13,0,,98");
    // The appended "13,0,,98" has no newline, so it is a torn row. The resumed run must drop it
    // and continue until file, JSON and stdout equal the uninterrupted study's. Stdout matches
    // only if the summary covers the whole file and not just the new rows.
    const Finished resumed = run_study(dir, STUDY);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), whole_csv());
    EXPECT_EQ(read_file(dir.file("s.json")), whole_json());
    EXPECT_EQ(resumed.out, whole_.out);
}

// Ctrl-C at a terminal and SIGTERM from a batch scheduler both end the study between
// experiments. Two jobs and enough seeds that the signal lands while workers are busy.
TEST(StudySignals, StopWith130KeepingWholeExperimentsAndTheSameCommandResumes) {
    // Thirty seeds on two jobs, so the run is long enough for the signal to arrive mid-study.
    const std::vector<std::string> study{"--seeds", "1:30",  "--jobs",    "2",     "--quiet",
                                         "--out",   "s.csv", "--summary", "s.json"};
    const TempDir whole_dir;
    const Finished whole = run_study(whole_dir, study);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string whole_csv = read_file(whole_dir.file("s.csv"));

    // Each signal gets a fresh directory and its own trace name, so a failure names the signal it
    // came from.
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        const TempDir dir;
        const pid_t child = start_study(dir, study);
        // Waits for the header plus one seed's rows, so at least one whole experiment exists when
        // the signal arrives.
        wait_for_lines(dir.file("s.csv"), 1 + RUN_COUNT);
        kill(child, signal);
        const Finished stopped = wait_study(dir, child);
        // 130 for both signals shows the study catches them and exits by itself. An uncaught
        // SIGTERM would show here as 128 + 15.
        EXPECT_EQ(stopped.status, 130);
        EXPECT_EQ(stopped.out, "");
        EXPECT_EQ(lines_in(stopped.err), 1u) << stopped.err;
        const std::string kept = read_file(dir.file("s.csv"));
        // Integer division counts finished experiments. The next line then holds only when no part
        // of a further experiment was written, since leftover rows would make the line count
        // exceed 1 + experiments * RUN_COUNT.
        const std::size_t experiments = (lines_in(kept) - 1) / RUN_COUNT;
        EXPECT_EQ(lines_in(kept), 1 + experiments * RUN_COUNT) << "a torn experiment";
        EXPECT_EQ(whole_csv.rfind(kept, 0), 0u) << "kept experiments differ from a whole study's";
        EXPECT_LT(kept.size(), whole_csv.size()) << "the study ended before the signal";
        EXPECT_NE(
            stopped.err.find(std::to_string(experiments) + " complete experiments are in s.csv"),
            std::string::npos)
            << stopped.err;
        EXPECT_NE(stopped.err.find("the same command resumes"), std::string::npos);
        // A stopped study writes no summary, so s.json first appears after the resumed run.
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.json")));

        const Finished resumed = run_study(dir, study);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        // Compared with == inside EXPECT_TRUE, so a failure prints the message instead of two
        // whole CSV files.
        EXPECT_TRUE(read_file(dir.file("s.csv")) == whole_csv)
            << "the resumed file differs from an uninterrupted study's";
        EXPECT_EQ(read_file(dir.file("s.json")), read_file(whole_dir.file("s.json")));
        EXPECT_EQ(resumed.out, whole.out);
    }
}

TEST_F(StudyProgram, RefusesForeignAndBusyFiles) {
    TempDir dir;
    const std::string foreign = "name,value\nx,1\n";
    write_file(dir.file("s.csv"), foreign);
    const Finished refused = run_study(dir, STUDY);
    EXPECT_EQ(refused.status, 65);
    EXPECT_NE(refused.err.find("s.csv line 1"), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), foreign);

    write_file(dir.file("s.csv"), "");
    // The test itself takes an exclusive flock on the file. flock locks belong to the open file
    // description, so the study's own lock attempt on a separate open must fail. ASSERT makes sure
    // the lock is really held.
    const int held = open(dir.file("s.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Finished busy = run_study(dir, STUDY);
    // The lock is released only after the study has finished, so the study saw the file locked
    // throughout.
    close(held);
    // A busy file gives status 75 and leaves the empty file untouched.
    EXPECT_EQ(busy.status, 75);
    EXPECT_NE(busy.err.find("in use by another study"), std::string::npos) << busy.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), "");
}

TEST_F(StudyProgram, WithoutGnuplotThePlotIsMissingButNothingElse) {
    TempDir dir;
    std::vector<std::string> arguments = STUDY;
    arguments.insert(arguments.end(), {"--plot", "s.svg"});
    // PATH "/nonexistent" hides every tool, gnuplot included. The study still writes its CSV, JSON
    // and stdout exactly as the fixture did, and only the plot is missing, with status 69.
    const Finished run = run_study(dir, arguments, "/nonexistent");
    EXPECT_EQ(run.status, 69);
    EXPECT_NE(run.err.find("gnuplot-nox"), std::string::npos) << run.err;
    EXPECT_EQ(lines_in(run.err), 1u) << run.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), whole_csv());
    EXPECT_EQ(read_file(dir.file("s.json")), whole_json());
    EXPECT_EQ(run.out, whole_.out);
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.svg")));
}

TEST_F(StudyProgram, SummarizeOfTheCsvIsTheStudysSummary) {
    TempDir dir;
    // Summarizing the fixture's CSV must rebuild its stdout and JSON byte for byte.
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

// Started again on its --out file with other --seeds, a study goes on only when its summary
// stays that of the whole file and the rows stay in seed order: the range must hold every seed
// of the file and add only larger ones.
TEST(StudyResume, ADifferentSeedsRangeMayOnlyAddLargerSeeds) {
    // The exact refusal for a file seed the new range lacks. For "1:2 then 2:3" the file holds
    // seeds 1 and 2, the range covers 2 to 4, and seed 1 is named.
    const auto outside = [](const std::string& seed, const std::string& range) {
        return "gep-study: s.csv holds experiment " + seed + ", outside --seeds " + range +
               "; use the same --seeds or another --out file.\n";
    };
    // The exact refusal when the new range would add a seed below the file's largest. For "1:1 3:1
    // then 1:4" the file holds 1 and 3, so adding 2 is below 3.
    const auto out_of_order = [](const std::string& largest, const std::string& range) {
        return "gep-study: s.csv already holds seeds up to " + largest + "; --seeds " + range +
               " would add smaller ones out of order; use another --out file and summarize "
               "both.\n";
    };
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
    // Each case builds the file from its `made` studies, appends a torn row, runs again with
    // `then`, and checks either the exact refusal or a file identical to a fresh study of `then`.
    for (const auto& c : cases) {
        std::string made;
        for (const char* range : c.made)
            made += std::string(range) + " ";
        // The label for failure messages, e.g. "1:1 3:1 then 1:4".
        const std::string shown = made + "then " + c.then;
        const TempDir dir;
        std::string file;
        for (const char* range : c.made) {
            // Each range runs in its own directory. The first file is kept whole; later ones lose
            // their header line, so the joined file has a single header.
            const TempDir part;
            const Finished run = run_study(part, {"--seeds", range, "--quiet", "--out", "s.csv"});
            ASSERT_EQ(run.status, 0) << shown << ": " << run.err;
            const std::string rows = read_file(part.file("s.csv"));
            file += file.empty() ? rows : rows.substr(rows.find('\n') + 1);
        }
        // A torn end, as a kill leaves it: cut when the study goes on, kept when it is refused.
        file += "9,0,,98";
        write_file(dir.file("s.csv"), file);

        // The files were made without --jobs, and this run uses 2. The result must still equal a
        // fresh run of the same arguments, so row order cannot depend on the job count.
        const std::vector<std::string> again{"--seeds", c.then,  "--jobs", "2",
                                             "--quiet", "--out", "s.csv"};
        const Finished run = run_study(dir, again);
        EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
        // A refused run must print the exact message, write nothing to stdout, and leave the file
        // byte for byte as it was, torn end included.
        if (c.status != 0) {
            EXPECT_EQ(run.err, c.err) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_TRUE(read_file(dir.file("s.csv")) == file) << shown << ": the file changed";
            continue;
        }
        EXPECT_EQ(run.err, "") << shown;
        // A fresh run of the same arguments in a new directory is the reference the resumed file
        // must equal.
        const TempDir fresh_dir;
        const Finished fresh = run_study(fresh_dir, again);
        ASSERT_EQ(fresh.status, 0) << shown << ": " << fresh.err;
        EXPECT_TRUE(read_file(dir.file("s.csv")) == read_file(fresh_dir.file("s.csv")))
            << shown << ": the file differs from one study of " << c.then;
        // Summarizing the finished file must print what the resumed study printed, so the study's
        // summary covers the whole file.
        const Finished summarized = run_study(dir, {"summarize", "s.csv"});
        EXPECT_EQ(summarized.status, 0) << shown << ": " << summarized.err;
        EXPECT_EQ(run.out, summarized.out) << shown;
    }
}

// The trees drawn for a real study: one picture per listed solution, under its number.
TEST(StudySolutions, TreesAreDrawnOnePerListedSolutionUnderItsNumber) {
    // Drawing the trees needs the dot program, so the test is skipped when it is not on PATH.
    if (!on_path("dot")) GTEST_SKIP() << "dot is not installed (Debian package graphviz)";
    const TempDir dir;
    const Finished study = run_study(dir, {"--seeds", "1:1", "--quiet", "--out", "s.csv"});
    ASSERT_EQ(study.status, 0) << study.err;
    const Finished listed = run_study(dir, {"solutions", "s.csv", "--trees", "trees"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");

    // Each listed number with its chromosome, in the order listed.
    std::vector<std::pair<std::string, std::string>> solutions;
    // "solution N, ..." lines start an entry; a later line containing "chromosome  " gives that
    // entry its chromosome.
    std::istringstream listing(listed.out);
    for (std::string line; std::getline(listing, line);) {
        if (line.rfind("solution ", 0) == 0) {
            // 9 is the length of "solution ", so "solution 12, ..." gives "12".
            solutions.emplace_back(line.substr(9, line.find(',') - 9), "");
        } else if (const auto at = line.find("chromosome  "); at != std::string::npos) {
            ASSERT_FALSE(solutions.empty()) << line;
            // 12 skips "chromosome  " with its two spaces.
            solutions.back().second = line.substr(at + 12);
        }
    }
    ASSERT_FALSE(solutions.empty()) << listed.out;

    std::set<std::string> expected_files;
    for (std::size_t n = 0; n < solutions.size(); ++n) {
        const auto& [number, chromosome] = solutions[n];
        SCOPED_TRACE("solution " + number);
        // Solutions must be numbered 1, 2, 3, ... in the order they are listed, with no gaps.
        ASSERT_EQ(number, std::to_string(n + 1));
        ASSERT_EQ(chromosome.size(), static_cast<std::size_t>(CHROMOSOME_LENGTH));
        const std::string name = "solution-" + number + ".svg";
        expected_files.insert(name);
        // Each listed solution must have its own well-formed SVG at trees/solution-N.svg.
        const SvgDocument svg(read_file(dir.file("trees/" + name)));
        ASSERT_TRUE(svg.well_formed());
        // Nodes are named gG_N in level order, which is the order a gene's symbols are read in,
        // so every label is the symbol at that place of the listed chromosome.
        const auto titles = svg.select("//svg:g[@class='node']/svg:title");
        const auto labels = svg.select("//svg:g[@class='node']/svg:text");
        // Titles and labels come from the same node groups, so equal counts let titles[k] pair
        // with labels[k].
        ASSERT_EQ(titles.size(), labels.size());
        std::vector<std::string> drawn;
        std::vector<std::string> expected;
        std::set<int> genes;
        for (std::size_t k = 0; k < titles.size(); ++k) {
            drawn.push_back(titles[k] + " " + labels[k]);
            int gene = -1;
            int place = -1;
            // The root is not part of a gene, and its expected label is "+".
            if (titles[k] == "root") {
                expected.push_back("root +");
            } else if (std::sscanf(titles[k].c_str(), "g%d_%d", &gene, &place) == 2 && gene >= 0 &&
                       gene < GENES_PER_CHROMOSOME && place >= 0 && place < GENE_LENGTH) {
                genes.insert(gene);
                // A title "gG_P" maps to chromosome[G * GENE_LENGTH + P]; for example, g1_3 reads
                // the fourth symbol of the second gene.
                expected.push_back(titles[k] + " " + chromosome[gene * GENE_LENGTH + place]);
            } else {
                // A title that is not "root" and not a gene node in range gets an expectation no
                // drawing can match, so the failure names it.
                expected.push_back(titles[k] + " is no node of a gene");
            }
        }
        // Stop at the first wrong picture: a numbering fault would repeat on every one.
        ASSERT_EQ(drawn, expected);
        // Every gene of the chromosome must be drawn at least once.
        EXPECT_EQ(genes.size(), static_cast<std::size_t>(GENES_PER_CHROMOSOME));
    }
    // The trees folder may hold exactly the expected pictures and nothing else.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("trees")))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, expected_files);
}

// A study of another experiment: its file opens with the experiment, each experiment's rows are
// those of `gep` with the same file, a killed study resumes to the same file, and another
// experiment is never mixed in, neither by resuming nor by summarizing.
TEST(StudyExperiment, KnowsItsExperimentAndRefusesAnother) {
    TempDir dir;
    // Runs 7, generations 12, population 20, 2 genes, head 5: small enough to run quickly, and
    // different from the default experiment in several settings.
    write_file(dir.file("small.toml"),
               "runs = 7\ngenerations = 12\npopulation = 20\ngenes = 2\nhead = 5\n"
               "cases = [[1, 3], [2, 7], [3, 13]]\nmutation_points = 30\n"
               "one_point_pairs = 2\ngene_recombination_pairs = 5\n");
    const std::vector<std::string> study{"--experiment", "small.toml", "--seeds",
                                         "5:3",          "--quiet",    "--out",
                                         "s.csv",        "--summary",  "s.json"};
    const Finished whole = run_study(dir, study);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string csv = read_file(dir.file("s.csv"));
    // The CSV opens with '#' lines that repeat the experiment before the header row.
    EXPECT_EQ(csv.rfind("# experiment\n# runs = 7\n# generations = 12\n", 0), 0u) << csv;
    const std::size_t header = csv.find("seed,run,solved_at,best_fitness,best_chromosome\n");
    ASSERT_NE(header, std::string::npos);
    const std::string rows = csv.substr(header);
    // 22 lines are one header plus 3 seeds of 7 runs.
    EXPECT_EQ(lines_in(rows), 1u + 3 * 7);
    // Every row's chromosome has the experiment's length: 2 genes of 5 + 6.
    std::istringstream lines(rows.substr(rows.find('\n') + 1));
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(line.size() - line.rfind(',') - 1, 22u) << line;

    // The same experiment through gep: its success rate is the share of solved rows.
    std::istringstream seed_rows(rows);
    // Skips the header row.
    std::getline(seed_rows, line);
    int solved = 0;
    while (std::getline(seed_rows, line)) {
        // A row of seed 5 counts as solved when no field is empty. An unsolved row such as
        // "5,0,,98,..." has an empty solved_at.
        if (line.rfind("5,", 0) == 0 && line.find(",,") == std::string::npos) ++solved;
    }
    // Runs gep in the same directory on seed 5 with the line "r.txt y" on its stdin; the test then
    // reads gep's report from r.txt.
    const std::string command = std::string("cd ") + dir.path().string() +
                                " && printf 'r.txt y\\n' | " + GEP_BINARY +
                                " --experiment small.toml --seed 5 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ostringstream rate;
    // Default stream precision, the format gep's line must match. Three solved runs give 3 * (1.0
    // / 7), printed as 0.428571.
    rate << "Success rate: " << solved * (1.0 / 7) << "\n";
    const std::string report = read_file(dir.file("r.txt"));
    EXPECT_EQ(report.substr(report.rfind("Success rate: ")), rate.str());

    const auto json = nlohmann::json::parse(read_file(dir.file("s.json")));
    // One cumulative value per generation, 12 here, 21 runs from 3 seeds of 7, and the
    // experiment's own settings.
    EXPECT_EQ(json["cumulative_success"].size(), 12u);
    EXPECT_EQ(json["runs"], 21);
    EXPECT_EQ(json["experiment"]["population"], 20);

    // Killed after its first experiment, the study resumes to the same file.
    write_file(dir.file("s.csv"),
               csv.substr(0, header) + rows.substr(0, rows.find("\n6,") + 1) + "6,0,");
    const Finished resumed = run_study(dir, study);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), csv);
    EXPECT_EQ(resumed.out, whole.out);

    // Another experiment on the same file, or summarized with it, is refused.
    const Finished other = run_study(dir, {"--experiment", "small.toml", "--set", "head=6",
                                           "--seeds", "5:3", "--quiet", "--out", "s.csv"});
    // The same TOML with head 6 is another experiment. Resuming refuses it with 65, names the
    // first setting that differs, and leaves the file unchanged.
    EXPECT_EQ(other.status, 65);
    EXPECT_NE(other.err.find("s.csv holds another experiment: its head differs"), std::string::npos)
        << other.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), csv);
    // A study of the default experiment, so classic.csv differs from s.csv in its settings.
    ASSERT_EQ(run_study(dir, {"--seeds", "5:1", "--quiet", "--out", "classic.csv"}).status, 0);
    const Finished mixed = run_study(dir, {"summarize", "s.csv", "classic.csv"});
    EXPECT_EQ(mixed.status, 65);
    // The message names "runs" as the differing setting: 7 in small.toml against the default
    // experiment's value.
    EXPECT_NE(mixed.err.find("classic.csv holds another experiment than s.csv: its runs differs"),
              std::string::npos)
        << mixed.err;
    // Summarizing s.csv alone rebuilds the same stdout and JSON as the study.
    const Finished summarized = run_study(dir, {"summarize", "s.csv", "--summary", "m.json"});
    ASSERT_EQ(summarized.status, 0) << summarized.err;
    EXPECT_EQ(summarized.out, whole.out);
    EXPECT_EQ(read_file(dir.file("m.json")), read_file(dir.file("s.json")));
}

TEST(StudyArguments, BadInputIsRefusedAndNothingWritten) {
    // Malformed or missing seed ranges, a zero count, an overflowing first seed, zero jobs, an
    // unknown option, no arguments, a stray word, and summarize without files.
    const std::vector<std::vector<std::string>> cases{
        {"--seeds", "5"},
        {"--seeds", "5:"},
        {"--seeds", ":5"},
        {"--seeds", "5:0"},
        {"--seeds", "a:b"},
        {"--seeds", "4294967295:2"},
        {"--seeds", "1:2", "--jobs", "0"},
        {"--seeds", "1:2", "--frobnicate"},
        {},
        {"--seeds", "1:2", "stray"},
        {"summarize"},
    };
    for (const auto& arguments : cases) {
        TempDir dir;
        std::vector<std::string> all = arguments;
        // Every case except summarize gets --out and --summary, so any file written before the
        // refusal would show.
        for (const char* output : {"--out", "s.csv", "--summary", "s.json"})
            if (arguments.empty() || arguments[0] != "summarize") all.emplace_back(output);
        const Finished run = run_study(dir, all);
        // The last argument labels the case, or "(none)" for the empty one.
        const std::string shown = arguments.empty() ? "(none)" : arguments.back();
        // Each refusal exits 64, prints nothing to stdout, writes one stderr line, and creates
        // neither output file.
        EXPECT_EQ(run.status, 64) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(lines_in(run.err), 1u) << shown << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.csv"))) << shown;
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.json"))) << shown;
    }
}

TEST(StudyArguments, OutputsThatCannotBeWritten) {
    TempDir dir;
    // "none" does not exist in the temporary directory, so neither output can be opened.
    for (const auto& [option, name] : {std::pair<std::string, std::string>{"--out", "none/s.csv"},
                                       {"--summary", "none/s.json"}}) {
        const Finished run = run_study(dir, {"--seeds", "1:1", "--quiet", option, name});
        // Each unwritable output gives status 2 and exactly this message.
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.err, "Unable to write to " + name + ".\n") << option;
    }
}

}  // namespace
}  // namespace gep
