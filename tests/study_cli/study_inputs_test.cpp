// What the programs read, as a hostile user hands it to them: no output may replace a file an
// experiment reads, only regular files of a bounded size are read, and every refusal names the
// file, the line and the fault.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "study_program_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

namespace fs = std::filesystem;

// `binary` run in `dir` with its input empty, its address space bounded and a deadline: a
// program that reads without end fails for want of memory and one that hangs is killed, and both
// fail the test rather than the machine. `status` is -1 for a program killed at the deadline.
Finished run_bounded(const TempDir& dir, const char* binary,
                     const std::vector<std::string>& arguments,
                     rlim_t address_space = rlim_t{4} << 30) {
    const pid_t child = fork();
    if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves terabytes of shadow address space at start-up, so its own
        // resident-size limit stands in for the address-space bound.
        const char* given = std::getenv("ASAN_OPTIONS");
        const std::string options = (given != nullptr ? std::string(given) + ":" : std::string()) +
                                    "hard_rss_limit_mb=4096";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        const rlimit memory{address_space, address_space};
        setrlimit(RLIMIT_AS, &memory);
#endif
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        exec_in(dir, binary, arguments);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int raw = 0;
    bool killed = false;
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return finished_in(dir, killed ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
}

Finished run_study_bounded(const TempDir& dir, const std::vector<std::string>& arguments) {
    return run_bounded(dir, GEP_STUDY_BINARY, arguments);
}

// Every entry under `dir` but the captured streams, with its content or kind.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = fs::relative(entry.path(), dir.path()).string();
        if (name == ".out" || name == ".err") continue;
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = read_file(entry.path().string());
        else
            entries[name] = entry.is_directory() ? "folder" : "other";
    }
    return entries;
}

const std::string CASES = "a,target\n1,15\n2,129\n3,547\n";

// The experiment file and its cases file are inputs as much as the operands of summarize: no
// output of a study or a sweep may name one, however it is spelled, and the command is refused
// before any work with every file as it was.
TEST(StudyInputs, NoOutputNamesAFileTheExperimentReads) {
    TempDir dir;
    write_file(dir.file("cases.csv"), CASES);
    write_file(dir.file("c2.csv"), "a,target\n1,15\n2,129\n");
    write_file(dir.file("e.toml"), "runs = 1\ngenerations = 3\ncases_file = \"cases.csv\"\n");
    fs::create_directory(dir.file("sub"));
    write_file(dir.file("sub/e.toml"),
               "runs = 1\ngenerations = 3\ncases_file = \"../cases.csv\"\n");
    fs::create_symlink("cases.csv", dir.file("link.csv"));
    fs::create_hard_link(dir.file("cases.csv"), dir.file("hard.csv"));
    // Points whose own files would be the cases file or the experiment file.
    fs::create_directory(dir.file("p"));
    write_file(dir.file("p/generations=3.csv"), CASES);
    write_file(dir.file("pe.toml"), "runs = 1\ncases_file = \"p/generations=3.csv\"\n");
    fs::create_directories(dir.file("q/dynamics"));
    write_file(dir.file("q/dynamics/generations=3.csv"), CASES);
    write_file(dir.file("qe.toml"), "runs = 1\ncases_file = \"q/dynamics/generations=3.csv\"\n");
    fs::create_directory(dir.file("r"));
    write_file(dir.file("r/generations=3.csv"), "runs = 1\n");
    fs::create_directory(dir.file("points"));
    const std::string absolute = dir.file("cases.csv");
    const auto before = snapshot(dir);
    const std::vector<std::string> sweep{"sweep",   "--seeds", "1:1",
                                         "--quiet", "--vary",  "generations=3,4"};
    const auto swept = [&sweep](std::vector<std::string> more) {
        std::vector<std::string> all = sweep;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const struct {
        std::vector<std::string> arguments;
        std::string clash;
    } cases[] = {
        {{"--experiment", "e.toml", "--seeds", "1:1", "--out", "s.csv", "--summary", "cases.csv"},
         "--summary cases.csv names the same file as the cases_file cases.csv"},
        {{"--experiment", "e.toml", "--seeds", "1:1", "--out", "s.csv", "--plot", "./cases.csv"},
         "--plot ./cases.csv names the same file as the cases_file cases.csv"},
        {{"--experiment", "e.toml", "--seeds", "1:1", "--dynamics", "sub/../cases.csv"},
         "--dynamics sub/../cases.csv names the same file as the cases_file cases.csv"},
        {{"--experiment", "e.toml", "--seeds", "1:1", "--out", absolute},
         "--out " + absolute + " names the same file as the cases_file cases.csv"},
        {{"--experiment", "e.toml", "--seeds", "1:1", "--summary", "link.csv"},
         "--summary link.csv names the same file as the cases_file cases.csv"},
        {{"--experiment", "e.toml", "--seeds", "1:1", "--summary", "hard.csv"},
         "--summary hard.csv names the same file as the cases_file cases.csv"},
        {{"--experiment", "sub/e.toml", "--seeds", "1:1", "--summary", "cases.csv"},
         "--summary cases.csv names the same file as the cases_file sub/../cases.csv"},
        {{"--set", "cases_file=\"c2.csv\"", "--set", "runs=1", "--seeds", "1:1", "--summary",
          "c2.csv"},
         "--summary c2.csv names the same file as the cases_file " + dir.file("c2.csv")},
        {swept({"--experiment", "e.toml", "--out", "points", "--csv", "cases.csv"}),
         "--csv cases.csv names the same file as the cases_file cases.csv"},
        {swept({"--experiment", "e.toml", "--out", "points", "--summary", "link.csv"}),
         "--summary link.csv names the same file as the cases_file cases.csv"},
        {swept({"--experiment", "e.toml", "--out", "points", "--plot", "hard.csv"}),
         "--plot hard.csv names the same file as the cases_file cases.csv"},
        {{"sweep", "--seeds", "1:1", "--quiet", "--set", "runs=1", "--vary",
          "cases_file=\"cases.csv\",\"c2.csv\"", "--out", "points", "--csv", "c2.csv"},
         "--csv c2.csv names the same file as the cases_file " + dir.file("c2.csv")},
        {swept({"--experiment", "pe.toml", "--out", "p"}),
         "--out p/generations=3.csv names the same file as the cases_file p/generations=3.csv"},
        {swept({"--experiment", "qe.toml", "--out", "q", "--dynamics"}),
         "--dynamics q/dynamics/generations=3.csv names the same file as the cases_file "
         "q/dynamics/generations=3.csv"},
        {swept({"--experiment", "r/generations=3.csv", "--out", "r"}),
         "--out r/generations=3.csv names the same file as --experiment r/generations=3.csv"},
    };
    for (const auto& c : cases) {
        const Finished run = run_study_bounded(dir, c.arguments);
        EXPECT_EQ(run.status, 64) << c.clash << "\n" << run.err;
        EXPECT_EQ(run.err, "gep-study: " + c.clash + "; nothing was run.\n") << c.clash;
        EXPECT_EQ(run.out, "") << c.clash;
        EXPECT_TRUE(snapshot(dir) == before) << c.clash << ": a file changed";
    }
}

// Only regular files are read, whatever reads them: a folder, a FIFO, a device or a kernel file
// is refused at once (65), named with what it is, and nothing hangs or reads without end.
TEST(StudyInputs, OnlyRegularFilesAreReadAndNothingHangs) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("to-zero"));
    const std::pair<std::string, std::string> kinds[] = {
        {"folder", "is a folder, not a regular file"},
        {"fifo", "is a FIFO, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
        {"to-zero", "is a device, not a regular file"},
        {"/proc/version", "is a kernel file (/proc or /sys), not a regular file"},
    };
    for (const auto& [input, kind] : kinds) {
        write_file(dir.file("cases.toml"), "runs = 1\ncases_file = \"" + input + "\"\n");
        struct Reader {
            const char* binary;
            std::vector<std::string> arguments;
        };
        std::vector<Reader> readers{
            {GEP_BINARY, {"--experiment", input}},
            {GEP_STUDY_BINARY, {"--experiment", input, "--seeds", "1:1", "--out", "s.csv"}},
            {GEP_STUDY_BINARY, {"--experiment", "cases.toml", "--seeds", "1:1", "--out", "s.csv"}},
            {GEP_STUDY_BINARY, {"summarize", input}},
            {GEP_STUDY_BINARY, {"solutions", input}},
            {GEP_STUDY_BINARY, {"dynamics-plot", input, "--plot", "d.svg"}},
            {GEP_STUDY_BINARY,
             {"sweep", "--experiment", input, "--vary", "runs=1,2", "--seeds", "1:1", "--out",
              "p"}},
        };
        // A folder given to sweep summarize stands for the study files in it.
        if (input != "folder") readers.push_back({GEP_STUDY_BINARY, {"sweep", "summarize", input}});
        for (const Reader& reader : readers) {
            const std::string shown = testing::PrintToString(reader.arguments);
            const Finished run = run_bounded(dir, reader.binary, reader.arguments);
            EXPECT_EQ(run.status, 65) << shown << "\n" << run.err;
            EXPECT_NE(run.err.find(input), std::string::npos) << shown << "\n" << run.err;
            EXPECT_NE(run.err.find(kind), std::string::npos) << shown << "\n" << run.err;
            EXPECT_EQ(lines_in(run.err), 1u) << shown << "\n" << run.err;
            EXPECT_FALSE(fs::exists(dir.file("s.csv"))) << shown;
            EXPECT_FALSE(fs::exists(dir.file("p"))) << shown;
        }
    }
}

// An input beyond its bound is refused by its size, with the bound, before it is read: 256 MiB
// for what is read whole (experiments, cases), 16 GiB for files read row by row. Sparse files.
TEST(StudyInputs, AFileBeyondItsBoundIsRefusedWithTheBound) {
    TempDir dir;
    const auto sparse = [&dir](const std::string& name, std::uintmax_t size) {
        write_file(dir.file(name), "");
        fs::resize_file(dir.file(name), size);
    };
    sparse("big.toml", (std::uintmax_t{256} << 20) + 1);
    sparse("big.csv", (std::uintmax_t{16} << 30) + 1);
    write_file(dir.file("cases.toml"), "cases_file = \"big.toml\"\n");
    const std::string settings = "is larger than 256 MiB, the most read from such a file";
    const std::string records = "is larger than 16 GiB, the most read from such a file";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--experiment", "big.toml", "--seeds", "1:1"}, "gep-study: big.toml: " + settings + "\n"},
        {{"--experiment", "cases.toml", "--seeds", "1:1"},
         "gep-study: cases.toml line 1: the cases file big.toml " + settings + "\n"},
        {{"summarize", "big.csv"}, "gep-study: big.csv " + records + ".\n"},
        {{"dynamics-plot", "big.csv", "--plot", "d.svg"}, "gep-study: big.csv " + records + ".\n"},
    };
    for (const auto& c : cases) {
        const Finished run = run_study_bounded(dir, c.arguments);
        EXPECT_EQ(run.status, 65) << c.message;
        EXPECT_EQ(run.err, c.message);
    }
}

// Each message names the file, the line and the actual fault; a number where --point wants one
// is digits alone.
TEST(StudyInputs, MessagesNameTheActualFault) {
    TempDir dir;
    write_file(dir.file("crlf.csv"),
               "seed,run,generation,best_fitness,average_fitness\r\n1,0,0,5,2\r\n");
    write_file(dir.file("late-crlf.csv"),
               "seed,run,generation,best_fitness,average_fitness\n1,0,0,5,2\n1,0,1,5,2\r\n");
    fs::create_directory(dir.file("folder"));
    write_file(dir.file("folder-cases.toml"), "runs = 1\ncases_file = \"folder\"\n");
    const std::vector<std::string> sweep{"sweep", "--vary", "runs=1,2", "--seeds",
                                         "1:1",   "--out",  "p",        "--quiet"};
    const auto at_point = [&sweep](const std::string& point) {
        std::vector<std::string> all = sweep;
        all.insert(all.end(), {"--point", point});
        return all;
    };
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"dynamics-plot", "crlf.csv", "--plot", "d.svg"},
         65,
         "gep-study: crlf.csv line 1: Windows line ends (CRLF); convert the file to newlines "
         "alone.\n"},
        {{"dynamics-plot", "late-crlf.csv", "--plot", "d.svg"},
         65,
         "gep-study: late-crlf.csv line 3: Windows line ends (CRLF); convert the file to "
         "newlines alone.\n"},
        {{"--experiment", "folder-cases.toml", "--seeds", "1:1"},
         65,
         "gep-study: folder-cases.toml line 2: the cases file folder is a folder, not a regular "
         "file\n"},
        {at_point(""), 64, "'' is not a point number (0, 1, ...)"},
        {at_point("-1"), 64, "'-1' is not a point number (0, 1, ...)"},
        {at_point("+1"), 64, "'+1' is not a point number (0, 1, ...)"},
        {at_point("18446744073709551616"), 64,
         "'18446744073709551616' is not a point number (0, 1, ...)"},
        {at_point("2"), 64, "--point 2 is not a point of this sweep, whose points are 0 to 1."},
        // The study's own file is read back to resume; a kernel file may not pass for one.
        {{"--seeds", "1:1", "--out", "/proc/version"},
         64,
         "gep-study: /proc/version is a kernel file (/proc or /sys), not a regular file; nothing "
         "was run.\n"},
        {{"--experiment", "", "--seeds", "1:1"}, 64, "--experiment: a file name is needed"},
        {{"sweep", "--experiment", "", "--vary", "runs=1,2", "--seeds", "1:1", "--out", "p"},
         64,
         "--experiment: a file name is needed"},
    };
    for (const auto& c : cases) {
        const Finished run = run_study_bounded(dir, c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find("18446744073709551615"), std::string::npos) << run.err;
        EXPECT_EQ(lines_in(run.err), 1u) << shown << "\n" << run.err;
        EXPECT_FALSE(fs::exists(dir.file("p"))) << shown;
        EXPECT_FALSE(fs::exists(dir.file("d.svg"))) << shown;
    }
    const Finished unnamed = run_bounded(dir, GEP_BINARY, {"--experiment", ""});
    EXPECT_EQ(unnamed.status, 64) << unnamed.err;
    EXPECT_NE(unnamed.err.find("--experiment: a file name is needed"), std::string::npos)
        << unnamed.err;
}

// A target that is no formula would be refused only by `solutions`, after all the work: a study
// or a sweep refuses it before the first seed runs.
TEST(StudyInputs, ATargetThatIsNoFormulaIsRefusedBeforeAnyWork) {
    TempDir dir;
    write_file(dir.file("e.toml"), "runs = 1\ntarget = \"a^^2\"\n");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--experiment", "e.toml", "--seeds", "1:1", "--out", "s.csv"},
         "gep-study: e.toml sets target = \"a^^2\", which is no formula in a: "},
        {{"--set", "runs=1", "--set", "target=\"a+\"", "--seeds", "1:1", "--out", "s.csv"},
         "gep-study: --set target=\"a+\" sets target = \"a+\", which is no formula in a: "},
        {{"--experiment", "e.toml", "--set", "target = \"b*a\"", "--seeds", "1:1", "--out",
          "s.csv"},
         "gep-study: --set target = \"b*a\" sets target = \"b*a\", which is no formula in a: "},
        // A division by a constant 0 is told as such, not as a number out of range.
        {{"--set", "runs=1", "--set", "target=\"a/0\"", "--seeds", "1:1", "--out", "s.csv"},
         "gep-study: --set target=\"a/0\" sets target = \"a/0\", which is no formula in a: "
         "divides by zero.\n"},
        {{"--set", "runs=1", "--set", "target=\"1/(2-2)+a\"", "--seeds", "1:1", "--out", "s.csv"},
         "gep-study: --set target=\"1/(2-2)+a\" sets target = \"1/(2-2)+a\", which is no formula "
         "in a: divides by zero.\n"},
        {{"sweep", "--set", "runs=1", "--vary", "target=\"a*a\",\"a**\"", "--seeds", "1:1", "--out",
          "s.csv"},
         "gep-study: point target=\"a**\" is refused: it sets target = \"a**\", which is no "
         "formula in a: "},
    };
    for (const auto& c : cases) {
        const Finished run = run_study_bounded(dir, c.arguments);
        EXPECT_EQ(run.status, 65) << c.message << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(lines_in(run.err), 1u) << run.err;
        EXPECT_FALSE(fs::exists(dir.file("s.csv"))) << c.message;
    }
    // A formula, even one that misses the cases, is still a study's to run.
    const Finished good = run_study_bounded(
        dir, {"--set", "runs=1", "--set", "target=\"a^2\"", "--seeds", "1:1", "--out", "s.csv"});
    EXPECT_EQ(good.status, 0) << good.err;
}

// 100,000 cases with a population of 1,000,000 need petabytes: refused before any work, naming
// the settings, rather than ended by an allocation that fails.
TEST(StudyInputs, AnExperimentBeyondTheMemoryIsRefusedBeforeAnyWork) {
    TempDir dir;
    std::string cases = "a,target\n";
    for (int i = 0; i < 100000; ++i)
        cases += std::to_string(i) + ",1\n";
    write_file(dir.file("cases.csv"), cases);
    write_file(dir.file("e.toml"), "cases_file = \"cases.csv\"\npopulation = 1000000\n");
    const char* const needs =
        "population 1000000 x 6 genes x 100000 cases: the experiment needs "
        "about ";
    const struct {
        const char* binary;
        std::vector<std::string> arguments;
        std::string message;
    } cases_run[] = {
        {GEP_BINARY, {"--seed", "1", "--experiment", "e.toml"}, std::string("gep: ") + needs},
        {GEP_STUDY_BINARY,
         {"--experiment", "e.toml", "--seeds", "1:4", "--jobs", "2", "--out", "s.csv"},
         std::string("gep-study: ") + needs},
        {GEP_STUDY_BINARY,
         {"sweep", "--experiment", "e.toml", "--vary", "runs=1,2", "--seeds", "1:1", "--out",
          "points"},
         std::string("gep-study: point runs=1 is refused: ") + needs},
    };
    for (const auto& c : cases_run) {
        const Finished run = run_bounded(dir, c.binary, c.arguments);
        EXPECT_EQ(run.status, 65) << c.message << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(lines_in(run.err), 1u) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_FALSE(fs::exists(dir.file("s.csv")) || fs::exists(dir.file("points"))) << c.message;
    }
    // Two workers need twice one's engines, and the line says so.
    const Finished two = run_bounded(dir, GEP_STUDY_BINARY,
                                     {"--experiment", "e.toml", "--seeds", "1:4", "--jobs", "2"});
    EXPECT_NE(two.err.find(" with 2 jobs, more than "), std::string::npos) << two.err;
}

// Memory that runs out all the same (here while the cases are read, under a small address-space
// limit) ends the program with one line and status 65, not an abort.
TEST(StudyInputs, MemoryThatRunsOutEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports running out of memory itself";
#else
    TempDir dir;
    std::string cases = "a,target\n";
    cases.reserve(std::size_t{1} << 25);
    for (int i = 0; i < 4'000'000; ++i)
        cases += "1,2\n";
    write_file(dir.file("cases.csv"), cases);
    write_file(dir.file("e.toml"), "cases_file = \"cases.csv\"\n");
    const struct {
        const char* binary;
        std::vector<std::string> arguments;
        const char* message;
    } runs[] = {
        {GEP_BINARY, {"--seed", "1", "--experiment", "e.toml"}, "gep: out of memory"},
        {GEP_STUDY_BINARY,
         {"--experiment", "e.toml", "--seeds", "1:1"},
         "gep-study: out of memory"},
    };
    for (const auto& r : runs) {
        const Finished run = run_bounded(dir, r.binary, r.arguments, rlim_t{256} << 20);
        EXPECT_EQ(run.status, 65) << r.message << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(r.message, 0), 0u) << run.err;
        EXPECT_EQ(lines_in(run.err), 1u) << run.err;
    }
    // More workers than the address space has room for: a thread that cannot start, or a worker
    // whose engine cannot, ends nothing abruptly. The study runs with the workers it could start,
    // or ends as out of memory with its complete experiments kept, which the same command resumes.
    const std::vector<std::string> study{"--set",   "runs=1", "--set",   "generations=5",
                                         "--seeds", "1:120",  "--jobs",  "120",
                                         "--quiet", "--out",  "many.csv"};
    const Finished many = run_bounded(dir, GEP_STUDY_BINARY, study, rlim_t{1} << 30);
    if (many.status == 65) {
        EXPECT_EQ(many.err.rfind("gep-study: out of memory while running the experiment; ", 0), 0u)
            << many.err;
        EXPECT_EQ(lines_in(many.err), 1u) << many.err;
        const Finished resumed =
            run_bounded(dir, GEP_STUDY_BINARY,
                        {"--set", "runs=1", "--set", "generations=5", "--seeds", "1:120", "--jobs",
                         "2", "--quiet", "--out", "many.csv"});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
    } else {
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_NE(many.out.find("experiments           120\n"), std::string::npos) << many.out;
    }
#endif
}

// A varied setting named as a figure of the summary (runs) has a column of its own name in the
// sweep's CSV: no two columns share a name, and each holds what it says.
TEST(SweepCsv, NoTwoColumnsShareAName) {
    TempDir dir;
    const Finished run =
        run_study_bounded(dir, {"sweep", "--vary", "runs=1,2", "--set", "generations=3", "--seeds",
                                "1:2", "--out", "p", "--quiet", "--csv", "t.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Finished again =
        run_study_bounded(dir, {"sweep", "summarize", "p", "--csv", "again.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* file : {"t.csv", "again.csv"}) {
        std::istringstream lines(read_file(dir.file(file)));
        std::string header;
        std::getline(lines, header);
        std::vector<std::string> names;
        std::stringstream fields(header);
        for (std::string name; std::getline(fields, name, ',');)
            names.push_back(name);
        EXPECT_EQ(names[0], "runs_setting") << file;
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << header;
        const auto runs = std::find(names.begin(), names.end(), "runs") - names.begin();
        ASSERT_LT(runs, std::ssize(names)) << header;
        // Two seeds: the summary's runs are twice the setting.
        for (const char* setting : {"1", "2"}) {
            std::string row;
            ASSERT_TRUE(std::getline(lines, row)) << file;
            std::vector<std::string> values;
            std::stringstream cells(row);
            for (std::string value; std::getline(cells, value, ',');)
                values.push_back(value);
            EXPECT_EQ(values[0], setting) << row;
            EXPECT_EQ(values[static_cast<std::size_t>(runs)],
                      std::to_string(2 * std::stoi(setting)))
                << row;
        }
    }
}

}  // namespace
}  // namespace gep
