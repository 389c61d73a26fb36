// The built program as a user runs it: arguments, piped standard input, real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "test_support.hpp"

namespace gep {
namespace {

// Holds one run's outcome. status is the exit code when the shell exited normally and -1 when it
// was ended by a signal; console and errors are read back from the .console and .errors files in
// the run's directory.
struct ProgramRun {
    int status = -1;
    std::string console;
    std::string errors;
};

// `command -v` exits 0 only when the name resolves, and its output is discarded. std::system then
// returns zero only for a shell that exited with status 0.
bool have_faketime() {
    return std::system("command -v faketime > /dev/null 2>&1") == 0;
}

// Makes any text a single literal shell word. Each embedded single quote becomes '\'', which
// closes the quote, adds an escaped quote and reopens it; for example, it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the program in `dir` with `arguments` (already quoted for the shell) and `input` on
// standard input; `redirect` replaces the console's capture when a test needs another one.
ProgramRun run_command(const TempDir& dir, const std::string& input, const std::string& arguments,
                       const std::string& redirect = "> .console") {
    // Standard input comes from a real file rather than a pipe. That way the file offset the
    // program leaves is visible to whatever runs after it in the same command, as run_gep relies
    // on.
    write_file(dir.file(".stdin"), input);
    // The cd makes relative report names land in the temporary directory. `arguments` is pasted in
    // unquoted, so callers must quote it. `redirect` sits where stdout's capture goes, so ">
    // /dev/full" or ">&-" replace .console, while stderr still goes to .errors.
    const std::string command = "cd " + quoted(dir.path().string()) + " && " + arguments +
                                " < .stdin " + redirect + " 2> .errors";
    // std::system returns a wait status rather than an exit code, so it is decoded with WIFEXITED
    // and WEXITSTATUS.
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.console = read_file(dir.file(".console"));
    run.errors = read_file(dir.file(".errors"));
    return run;
}

// The seed is passed as its unsigned decimal text, so 3000000000 reaches the program unchanged.
ProgramRun run_program(const TempDir& dir, const std::string& input, std::uint32_t seed,
                       const std::string& redirect = "> .console") {
    return run_command(dir, input, quoted(GEP_BINARY) + " --seed " + std::to_string(seed),
                       redirect);
}

// The same start with the clock fixed at `seed` seconds and no argument. faketime preloads
// itself, which a sanitizer build must be told to accept.
ProgramRun run_program_at_clock(const TempDir& dir, const std::string& input, std::uint32_t seed) {
    // `${ASAN_OPTIONS:+$ASAN_OPTIONS:}` keeps any existing sanitizer options, followed by a colon,
    // before adding the one faketime needs. date turns the seed seconds into a UTC time stamp that
    // faketime's "@" form starts the clock at. TZ=UTC keeps that text and the program's clock in
    // the same zone.
    return run_command(
        dir, input,
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" TZ=UTC "
        "faketime -f \"@$(date -u -d @" +
            std::to_string(seed) + " '+%Y-%m-%d %H:%M:%S')\" " + quoted(GEP_BINARY));
}

// The size check comes first so that the subtraction cannot wrap. For example, text "abc" with
// tail "bc" compares from offset 1 over 2 characters.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The expected consoles below depend on this exact value: "Run N: 0", then "Run N: 1" before the
// question, and a success rate of 0.71.
constexpr std::uint32_t SEED = 12345;  // its first solution comes in run 1

// Only answers whose first non-blank character is n or N stop the program, with status 1. Any
// other answer, blank lines followed by Y, or end of input with no answer at all, lets all 100
// runs finish with status 0.
TEST(Program, AnswersToTheQuestion) {
    const struct {
        std::string answer;
        int status;
    } cases[] = {{"n\n", 1}, {"N\n", 1}, {"no\n", 1},         {"No\n", 1}, {"y\n", 0},
                 {"x\n", 0}, {"7\n", 0}, {"\n\n  \n Y\n", 0}, {"", 0}};
    for (const auto& c : cases) {
        TempDir dir;
        // The report name goes on the first line and the answer follows it.
        const ProgramRun run = run_program(dir, "report.txt\n" + c.answer, SEED);
        const std::string report = read_file(dir.file("report.txt"));
        EXPECT_EQ(run.status, c.status) << c.answer;
        EXPECT_EQ(run.errors, "");
        // rfind(text, 0) can match only at position 0, so comparing it with 0 is a starts-with
        // check.
        EXPECT_EQ(
            run.console.rfind("Enter file name: Run N: 0\nRun N: 1\nA solution has been found!\n"
                              "Do you want to continue to see the success rate?\nY or N? - ",
                              0),
            0u)
            << c.answer;
        // The tree block is written before the question, so it is present whatever the answer.
        EXPECT_NE(report.find("Expression Tree: \n"), std::string::npos);
        if (c.status == 1) {
            // On a stop, nothing follows the prompt on the console. The report ends with the
            // solution block's trailing blank lines and carries no success rate.
            EXPECT_TRUE(ends_with(run.console, "Y or N? - ")) << c.answer;
            EXPECT_TRUE(ends_with(report, "\n\n\n")) << c.answer;
            EXPECT_EQ(report.find("Success rate: "), std::string::npos);
        } else {
            // Going on prints every run up to the last one, 99, and appends the success rate for
            // this seed.
            EXPECT_TRUE(ends_with(run.console, "Run N: 99\n")) << c.answer;
            EXPECT_TRUE(ends_with(report, "Success rate: 0.71\n")) << c.answer;
        }
    }
}

// The name is the first whitespace-separated word of input, so a name and its answer may share a
// line. Names that cannot be opened only cost the report: the program still runs and exits 0.
TEST(Program, OddNamesAndFiles) {
    const std::string long_name(5000, 'x');
    const struct {
        std::string what;
        std::string input;
        std::string opened;      // file expected to hold the report, empty when none can be opened
        std::string unopenable;  // name in the open-failure message, when the open fails
        int status;
    } cases[] = {
        {"end of input before a name", "", "", "", 0},
        {"only white space", "  \n\t\n", "", "", 0},
        {"5000-character name", long_name + "\ny\n", "", long_name, 0},
        {"a folder", ".\ny\n", "", ".", 0},
        {"a missing folder", "none/r.txt y\n", "", "none/r.txt", 0},
        {"bytes outside ASCII", "r\xC3\xA9sum\xC3\xA9-\xFF.txt y\n",
         "r\xC3\xA9sum\xC3\xA9-\xFF.txt", "", 0},
        {"further words answer later", "r.txt n more words\n", "r.txt", "", 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.path() / "sub");
        const ProgramRun run = run_program(dir, c.input, SEED);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.errors, "") << c.what;
        // For the two empty-input cases, `unopenable` is empty and the expected name in the
        // message is empty too.
        const std::string message = "Unable to open " + c.unopenable + " for appending.\n";
        if (c.opened.empty()) {
            // When no report file opens, the failure message appears right after the prompt and
            // again after "Run N: 0"; the run still goes on.
            EXPECT_EQ(run.console.rfind("Enter file name: " + message + "Run N: 0\n" + message, 0),
                      0u)
                << c.what;
        } else {
            // An opened file must start with the report header, and no open failure may be
            // printed. In the last case, "n" is read as the answer and the words after it are
            // ignored, which gives status 1.
            EXPECT_EQ(run.console.find("Unable to open"), std::string::npos) << c.what;
            EXPECT_EQ(read_file(dir.file(c.opened)).rfind("Number of runs: 100\n", 0), 0u)
                << c.what;
        }
    }
}

// The report is appended with no line end inserted, so the header runs straight on from the
// existing text.
TEST(Program, AppendsToTextWithoutAFinalLineEnd) {
    TempDir dir;
    write_file(dir.file("report.txt"), "no line end");
    const ProgramRun run = run_program(dir, "report.txt N\n", SEED);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(dir.file("report.txt")).rfind("no line endNumber of runs: 100\n", 0), 0u);
}

TEST(Program, AReportThatCannotBeWrittenIsNotSuccess) {
    // /dev/full opens for writing, but every write to it fails. Opening therefore succeeds and the
    // dialogue appears, while the write failure goes to stderr. Answering y then exits 2, and n
    // still exits 1.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const auto& [answer, status] : {std::pair<std::string, int>{"y", 2}, {"n", 1}}) {
        TempDir dir;
        const ProgramRun run = run_program(dir, "/dev/full " + answer + "\n", SEED);
        EXPECT_EQ(run.status, status) << answer;
        EXPECT_EQ(run.errors, "Unable to write to /dev/full.\n") << answer;
        EXPECT_EQ(run.console.find("Unable to write"), std::string::npos);
        EXPECT_EQ(run.console.find("Unable to open"), std::string::npos);
        EXPECT_NE(run.console.find("Y or N? - "), std::string::npos);
    }
}

TEST(Program, TheClockIsTheDefaultSeed) {
    // Each pass makes one run at a fixed clock with no arguments and one with the same number
    // given as --seed. Both runs must match in status, console, errors and report, byte for byte.
    if (!have_faketime()) GTEST_SKIP() << "faketime is not installed, so the clock cannot be fixed";
    // 3000000000 is past 2^31: the clock's second wraps into the seed as an unsigned number.
    for (const std::uint32_t seed : {1u, SEED, 3000000000u}) {
        TempDir by_clock, by_option;
        const ProgramRun clock = run_program_at_clock(by_clock, "report.txt y\n", seed);
        const ProgramRun option = run_program(by_option, "report.txt y\n", seed);
        EXPECT_EQ(clock.status, 0) << seed;
        EXPECT_EQ(clock.status, option.status) << seed;
        EXPECT_EQ(clock.console, option.console) << seed;
        EXPECT_EQ(clock.errors, option.errors) << seed;
        EXPECT_EQ(read_file(by_clock.file("report.txt")), read_file(by_option.file("report.txt")))
            << seed;
    }
}

// A bad command line exits 64 with exactly one stderr line that names the offending text and
// points to --help. Nothing is printed and no report is made, so arguments are checked before the
// prompt. 4294967296 is one past the largest unsigned 32-bit value; for the empty seed, the error
// must show ''.
TEST(Program, BadArgumentsAreRefusedWithoutSideEffects) {
    const struct {
        const char* arguments;
        const char* named;  // what the error line must mention
    } cases[] = {
        {"--seed", "--seed"},
        {"--seed -1", "-1"},
        {"--seed 4294967296", "4294967296"},
        {"--seed 12x", "12x"},
        {"--seed ''", "''"},
        {"--seed 0x10", "0x10"},
        {"--frobnicate", "--frobnicate"},
        {"extra", "extra"},
        {"--seed 1 --seed 2", "--seed"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ProgramRun run =
            run_command(dir, "report.txt y\n", quoted(GEP_BINARY) + " " + c.arguments);
        EXPECT_EQ(run.status, 64) << c.arguments;
        EXPECT_EQ(run.console, "") << c.arguments;
        // Counting '\n' checks that the error is exactly one line.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("--help"), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.txt")) << c.arguments;
    }
}

TEST(Program, HelpAndVersion) {
    TempDir dir;
    const ProgramRun help = run_command(dir, "", quoted(GEP_BINARY) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    // Each listed fragment must appear somewhere in the help text, including the usage example and
    // the exit status 64.
    for (const char* part : {"--seed", "Exit status", "64", "printf 'report.txt y\\n' | gep --seed",
                             "unknown KEY is bad usage, status 64", "names an unknown setting"})
        EXPECT_NE(help.console.find(part), std::string::npos) << part;
    const ProgramRun version = run_command(dir, "", quoted(GEP_BINARY) + " --version");
    EXPECT_EQ(version.status, 0);
    // --version exits 0, starts its output with "gep " and, like --help, creates no report.
    EXPECT_EQ(version.console.rfind("gep ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.txt"));
}

// A console that refuses the dialogue: the experiment still runs into the report file, then
// the program says so and does not claim success.
TEST(Program, AConsoleThatRefusesOutputIsNotSuccess) {
    // A run with an ordinary console provides the report the refused-console runs must reproduce.
    TempDir reference_dir;
    const ProgramRun reference = run_program(reference_dir, "report.txt y\n", SEED);
    ASSERT_EQ(reference.status, 0);
    const std::string report = read_file(reference_dir.file("report.txt"));
    const struct {
        const char* what;
        const char* redirect;
    } consoles[] = {{"/dev/full", "> /dev/full"}, {"closed", ">&-"}};
    for (const auto& console : consoles) {
        // The /dev/full console is skipped where that device cannot be written; the closed console
        // always runs.
        if (std::string(console.what) == "/dev/full" && access("/dev/full", W_OK) != 0) continue;
        for (const auto& [answer, status] : {std::pair<std::string, int>{"y", 2}, {"n", 1}}) {
            TempDir dir;
            const ProgramRun run =
                run_program(dir, "report.txt " + answer + "\n", SEED, console.redirect);
            EXPECT_EQ(run.status, status) << console.what << " " << answer;
            EXPECT_EQ(run.errors, "Unable to write to standard output.\n")
                << console.what << " " << answer;
            const std::string written = read_file(dir.file("report.txt"));
            // With y, the whole experiment still reaches the report unchanged and the status is 2.
            // With n, the report is a prefix of the reference with no success rate, and the status
            // is 1.
            if (answer == "y") {
                EXPECT_EQ(written, report) << console.what;
            } else {
                EXPECT_EQ(written, report.substr(0, written.size())) << console.what;
                EXPECT_EQ(written.find("Success rate"), std::string::npos) << console.what;
            }
        }
    }
}

// Every line reaches the file whole: a program killed at any moment leaves no partial line.
TEST(Program, AKilledRunLeavesOnlyWholeLines) {
    TempDir dir;
    // The parent keeps the pipe's write end open, so the program blocks waiting for its answer
    // instead of seeing end of input, which it would take as going on.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        // The child closes its copy of the write end, so only the parent's copy keeps the pipe
        // open.
        close(input[1]);
        // The report must land in the temporary directory. _exit skips the test process's exit
        // handlers in the failed child.
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // execl is variadic, so its terminating null must be cast to char*.
        execl(GEP_BINARY, GEP_BINARY, "--seed", "12345", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    // The name goes in; the answer never comes, so the program runs until it asks, then waits.
    ASSERT_EQ(write(input[1], "report.txt\n", 11), 11);
    const std::string name = dir.file("report.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The run is killed only after this text, the end of the report's header, has reached the
    // file.
    const std::string header_end = "*  +  -  /  a  \n\n";
    // The file is polled every millisecond, for at most 30 seconds.
    while (read_file(name).find(header_end) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The kill may land while runs are still being written or while the program waits for the
    // answer. Either way, the file must end on a line end.
    kill(child, SIGKILL);
    int raw = 0;
    // Reaping the child fills `raw`, which must show death by signal rather than a normal exit.
    waitpid(child, &raw, 0);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(raw));
    const std::string report = read_file(name);
    EXPECT_EQ(report.rfind("Number of runs: 100\n", 0), 0u);
    EXPECT_NE(report.find(header_end), std::string::npos);
    EXPECT_TRUE(ends_with(report, "\n"));
}

// The program with `arguments`, and `input` waiting on standard input; what it leaves unread of
// that goes to .rest, as the file's offset is shared with what runs next.
ProgramRun run_gep(const TempDir& dir, const std::string& input, const std::string& arguments) {
    const std::string program = quoted(GEP_BINARY) + " " + arguments;
    // The subshell saves the program's status, copies whatever stdin it left unread into .rest,
    // and exits with that status. A .rest equal to the whole input therefore proves the program
    // read nothing.
    return run_command(dir, input, "(" + program + "; status=$?; cat > .rest; exit $status)");
}

// Bad experiment content exits 65 and a malformed command line exits 64. Either way there is one
// "gep: " line on stderr, nothing on the console, standard input left unread and no report.
TEST(Program, RefusedExperimentsWriteNothing) {
    const struct {
        const char* what;
        const char* file;  // e.toml, when given
        std::string arguments;
        int status;
        const char* named;  // what the error line must mention
    } cases[] = {
        {"unknown key in the file", "runs = 5\nfrobnicate = 1\n", "--experiment e.toml", 65,
         "e.toml line 2: unknown setting frobnicate"},
        {"a missing experiment file", nullptr, "--experiment none.toml", 65, "none.toml"},
        {"a missing cases file", "cases_file = \"none.csv\"\n", "--experiment e.toml", 65,
         "none.csv"},
        {"a refused setting", nullptr, "--set population=0", 65, "population"},
        {"a refused new setting", nullptr, "--set 'error=\"squared\"'", 65, "error"},
        {"a refused setting, printing", nullptr, "--set runs=0 --print-experiment", 65, "runs"},
        {"--set without =", nullptr, "--set population", 64, "population"},
        {"--set without key", nullptr, "--set =3", 64, "=3"},
        {"--set of an unclosed list", nullptr, "--set " + quoted("x=[1"), 64, "x=[1"},
        {"--set of an unknown key", "runs = 5\n", "--experiment e.toml --set frobnicate=1", 64,
         "frobnicate"},
    };
    const std::string input = "report.txt y\n";
    for (const auto& c : cases) {
        TempDir dir;
        // A null `file` means no e.toml is written, so the case runs without one.
        if (c.file != nullptr) write_file(dir.file("e.toml"), c.file);
        const ProgramRun run = run_gep(dir, input, "--seed 7 " + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.console, "") << c.what;
        EXPECT_EQ(run.errors.rfind("gep: ", 0), 0u) << c.what << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_TRUE(ends_with(run.errors, "\n")) << run.errors;
        EXPECT_NE(run.errors.find(c.named), std::string::npos) << c.what << ": " << run.errors;
        EXPECT_EQ(read_file(dir.file(".rest")), input) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.txt")) << c.what;
    }
}

// The report is appended to, so a report named as one of the experiment's inputs (however
// spelled) would corrupt it: refused at the prompt, every input left as it was.
TEST(Program, AReportNamedAsAnInputIsRefused) {
    const std::string experiment = "runs = 2\ngenerations = 3\ncases_file = \"c.csv\"\n";
    const std::string cases = "a,target\n1,3\n2,5\n";
    // The experiment file is named directly, through "./", through a detour via sub, and through a
    // symlink; the cases file is named directly. The sub folder is created so that sub/..
    // resolves.
    for (const char* name : {"e.toml", "./e.toml", "sub/../e.toml", "link.toml", "c.csv"}) {
        TempDir dir;
        write_file(dir.file("e.toml"), experiment);
        write_file(dir.file("c.csv"), cases);
        std::filesystem::create_directory(dir.path() / "sub");
        std::filesystem::create_symlink("e.toml", dir.path() / "link.toml");
        const ProgramRun run =
            run_gep(dir, std::string(name) + " y\n", "--seed 7 --experiment e.toml");
        // Each spelling is refused with status 64 and one error line mentioning the input, and
        // both input files stay byte-identical.
        EXPECT_EQ(run.status, 64) << name;
        EXPECT_EQ(run.errors.rfind("gep: ", 0), 0u) << name << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_NE(run.errors.find("input"), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(dir.file("e.toml")), experiment) << name;
        EXPECT_EQ(read_file(dir.file("c.csv")), cases) << name;
    }
    // Another name still makes a report.
    TempDir dir;
    write_file(dir.file("e.toml"), experiment);
    write_file(dir.file("c.csv"), cases);
    // A name that matches no input still runs normally and creates its report.
    const ProgramRun run = run_gep(dir, "r.txt y\n", "--seed 7 --experiment e.toml");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "r.txt"));
}

// The printed form of a merged experiment (base file plus --set overrides) must parse back to the
// same printed text. Values such as -0.0 and a string with escaped quotes and a backslash must
// come through unchanged.
TEST(Program, APrintedExperimentPrintsItselfAgain) {
    TempDir dir;
    write_file(dir.file("base.toml"), "population = 100\nfunctions = \"+-*/Q\"\n");
    const std::string input = "report.txt y\n";
    const ProgramRun first =
        run_gep(dir, input,
                "--experiment base.toml --set genes=3 --set " +
                    quoted("cases=[[0.5, -0.0], [1e300, -2.75], [3, 4]]") + " --set " +
                    quoted("target=\"say \\\"a\\\" \\\\ 2\"") + " --print-experiment");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.errors, "");
    for (const char* line : {"\npopulation = 100\n", "\ngenes = 3\n", "\nfunctions = \"+-*/Q\"\n",
                             "[0.5, -0.0]", "\ntarget = \"say \\\"a\\\" \\\\ 2\"\n"})
        EXPECT_NE(first.console.find(line), std::string::npos) << line << " in\n" << first.console;
    // The first run's whole console output becomes the next experiment file.
    write_file(dir.file("printed.toml"), first.console);
    const ProgramRun again = run_gep(dir, input, "--experiment printed.toml --print-experiment");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(again.console, first.console);
    // --print-experiment exits before the prompt: stdin is untouched and no report is made.
    EXPECT_EQ(read_file(dir.file(".rest")), input);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.txt"));
}

// The classic experiment, every key written out by hand in an order of its own, with the cases
// of the transcripts' header, some as fractions.
const char* const CLASSIC_SPELLED_OUT = R"(# The classic experiment.
functions = "*+-/"
head = 7
genes = 6
population = 60
generations = 100
runs = 100
cases = [[1, 15], [2, 129], [3.0, 547.0], [4, 1593], [5, 3711],
         [6, 7465], [7, 13539], [8, 22737], [9, 35983], [10.0, 54321]]
is_lengths = [1, 2, 3]
ris_lengths = [1, 2, 3]
ris_count = 6
is_count = 6
gene_transposition_count = 6
mutation_points = 120
one_point_pairs = 3
gene_recombination_pairs = 21
)";

// For each seed, the test data folder holds the answer to give, the expected exit status, the
// console text and the report. Each form of arguments must reproduce them exactly.
TEST(Program, TheClassicExperimentSpelledOutMakesTheTranscripts) {
    const struct {
        const char* what;
        std::string arguments;
    } cases[] = {
        {"every key spelled out", "--experiment classic.toml"},
        {"--set population=60 alone", "--set population=60"},
        // A target only names the formula, yet makes the experiment another than the classic
        // one: the run-time parts run it and must write the same.
        {"every key and a target",
         "--experiment classic.toml --set " + quoted("target=\"5*a^4 + 4*a^3 + 3*a^2 + 2*a + 1\"")},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t seed : {7u, 99u, 123456789u}) {
            const std::string data =
                std::string(GEP_TEST_DATA) + "/seed-" + std::to_string(seed) + "/";
            TempDir dir;
            write_file(dir.file("classic.toml"), CLASSIC_SPELLED_OUT);
            const ProgramRun run = run_command(
                dir, "report.txt" + read_file(data + "answer"),
                quoted(GEP_BINARY) + " --seed " + std::to_string(seed) + " " + c.arguments);
            // std::stoi skips leading whitespace and stops at the first non-digit, so a trailing
            // line end in the status file is harmless.
            EXPECT_EQ(run.status, std::stoi(read_file(data + "status"))) << c.what << " " << seed;
            EXPECT_EQ(run.errors, "") << c.what << " " << seed;
            EXPECT_EQ(run.console, read_file(data + "console.txt")) << c.what << " " << seed;
            EXPECT_EQ(read_file(dir.file("report.txt")), read_file(data + "report.txt"))
                << c.what << " " << seed;
        }
    }
}

// An experiment that can never score at a = 0 is run all the same, after one warning line. This
// one ends at once: its only chromosomes are +aa and /aa, and a first generation with a score
// holds +aa, which is perfect, so its one run is solved.
TEST(Program, ACaseAtZeroWithADivisionIsWarnedOfOnce) {
    TempDir dir;
    write_file(dir.file("e.toml"),
               "runs = 1\ngenerations = 1\npopulation = 10\ngenes = 1\nhead = 1\n"
               "functions = \"+/\"\ncases = [[0, 0], [1, 2]]\nris_count = 0\nis_count = 0\n"
               "gene_transposition_count = 0\ngene_recombination_pairs = 5\n");
    const ProgramRun run = run_gep(dir, "report.txt y\n", "--seed 1 --experiment e.toml");
    EXPECT_EQ(run.status, 0);
    // The warning is the only stderr line, and it starts with "gep: warning: ".
    EXPECT_EQ(run.errors.rfind("gep: warning: ", 0), 0u) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    // The single run is solved, so the success rate is exactly 1.
    EXPECT_TRUE(ends_with(read_file(dir.file("report.txt")), "Success rate: 1\n"));
}

}  // namespace
}  // namespace gep
