// gep-study as a user runs it: bad input, resuming after a kill or Ctrl-C, foreign and busy files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "genome/genome.hpp"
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
    const pid_t child = fork();
    if (child != 0) return child;
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    if (path != nullptr) setenv("PATH", path, 1);
    const int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<const char*> argv{GEP_STUDY_BINARY};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    execv(GEP_STUDY_BINARY, const_cast<char* const*>(argv.data()));
    _exit(127);
}

Finished wait_study(const TempDir& dir, pid_t child) {
    int raw = 0;
    waitpid(child, &raw, 0);
    Finished finished;
    finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    finished.out = read_file(dir.file(".out"));
    finished.err = read_file(dir.file(".err"));
    return finished;
}

Finished run_study(const TempDir& dir, const std::vector<std::string>& arguments,
                   const char* path = nullptr) {
    return wait_study(dir, start_study(dir, arguments, path));
}

std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void wait_for_lines(const std::string& path, std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines_in(read_file(path)) < lines && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

const std::vector<std::string> STUDY{"--seeds", "11:4",  "--jobs",    "1",     "--quiet",
                                     "--out",   "s.csv", "--summary", "s.json"};

// One uninterrupted study over the same seeds, to compare resumed ones with.
class StudyProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        whole_dir_ = new TempDir;
        whole_ = run_study(*whole_dir_, STUDY);
    }
    static void TearDownTestSuite() { delete whole_dir_; }

    std::string whole_csv() const { return read_file(whole_dir_->file("s.csv")); }
    std::string whole_json() const { return read_file(whole_dir_->file("s.json")); }

    static TempDir* whole_dir_;
    static Finished whole_;
};
TempDir* StudyProgram::whole_dir_ = nullptr;
Finished StudyProgram::whole_;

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
    wait_for_lines(dir.file("s.csv"), 1 + 2 * RUN_COUNT);
    kill(child, SIGKILL);
    EXPECT_EQ(wait_study(dir, child).status, 128 + SIGKILL);
    const std::string killed = read_file(dir.file("s.csv"));
    EXPECT_EQ(whole_csv().rfind(killed, 0), 0u) << "a killed study leaves a prefix";
    EXPECT_LT(killed.size(), whole_csv().size());

    // Whatever the kill left, plus a torn half line, is completed to the uninterrupted file.
    write_file(dir.file("s.csv"), killed + "13,0,,98");
    const Finished resumed = run_study(dir, STUDY);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), whole_csv());
    EXPECT_EQ(read_file(dir.file("s.json")), whole_json());
    EXPECT_EQ(resumed.out, whole_.out);
}

TEST_F(StudyProgram, AnInterruptStopsWith130AndTheSameCommandResumes) {
    TempDir dir;
    const pid_t child = start_study(dir, STUDY);
    wait_for_lines(dir.file("s.csv"), 1 + RUN_COUNT);
    kill(child, SIGINT);
    const Finished interrupted = wait_study(dir, child);
    EXPECT_EQ(interrupted.status, 130);
    EXPECT_EQ(lines_in(interrupted.err), 1u) << interrupted.err;
    const std::size_t experiments = (lines_in(read_file(dir.file("s.csv"))) - 1) / RUN_COUNT;
    EXPECT_NE(
        interrupted.err.find(std::to_string(experiments) + " complete experiments are in s.csv"),
        std::string::npos)
        << interrupted.err;
    EXPECT_NE(interrupted.err.find("the same command resumes"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.json")));

    EXPECT_EQ(run_study(dir, STUDY).status, 0);
    EXPECT_EQ(read_file(dir.file("s.csv")), whole_csv());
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
    const int held = open(dir.file("s.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Finished busy = run_study(dir, STUDY);
    close(held);
    EXPECT_EQ(busy.status, 75);
    EXPECT_NE(busy.err.find("in use by another study"), std::string::npos) << busy.err;
    EXPECT_EQ(read_file(dir.file("s.csv")), "");
}

TEST_F(StudyProgram, WithoutGnuplotThePlotIsMissingButNothingElse) {
    TempDir dir;
    std::vector<std::string> arguments = STUDY;
    arguments.insert(arguments.end(), {"--plot", "s.svg"});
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

TEST(StudyArguments, BadInputIsRefusedAndNothingWritten) {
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
        for (const char* output : {"--out", "s.csv", "--summary", "s.json"})
            if (arguments.empty() || arguments[0] != "summarize") all.emplace_back(output);
        const Finished run = run_study(dir, all);
        const std::string shown = arguments.empty() ? "(none)" : arguments.back();
        EXPECT_EQ(run.status, 64) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(lines_in(run.err), 1u) << shown << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.csv"))) << shown;
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.json"))) << shown;
    }
}

TEST(StudyArguments, OutputsThatCannotBeWritten) {
    TempDir dir;
    for (const auto& [option, name] : {std::pair<std::string, std::string>{"--out", "none/s.csv"},
                                       {"--summary", "none/s.json"}}) {
        const Finished run = run_study(dir, {"--seeds", "1:1", "--quiet", option, name});
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.err, "Unable to write to " + name + ".\n") << option;
    }
}

}  // namespace
}  // namespace gep
