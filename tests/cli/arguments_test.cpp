/*
 * Tests parse_or_exit, which parses a CLI11 command line and returns no status when the program
 * should go on, or else the exit status to end with after writing help, version or a one-line
 * refusal; it also tests write_or_refuse, which reports whether text reached its stream. Both
 * streams are string streams so the exact text, and which stream got it, can be checked, while
 * BrokenStream makes every write fail.
 */
#include "cli/arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace gep {
namespace {

// A stream whose every write fails, as a closed or full standard output does.
struct BrokenStream : std::ostringstream {
    // Setting badbit up front makes every later insertion fail, so the failure shows when the
    // stream's state is checked.
    BrokenStream() { setstate(std::ios::badbit); }
};

// What one parse leaves behind: the status from parse_or_exit (empty means go on), the text of
// both streams and the --file value.
struct Parsed {
    std::optional<int> status;
    std::string out;
    std::string err;
    std::string file;
};

// A small program with one file option, parsed from `args` (the program's name first).
Parsed parse(
    std::vector<const char*> args, const std::function<void()>& check = [] {}) {
    CLI::App app{"a test program", "prog"};
    Parsed parsed;
    // file_name_needed() refuses an empty name, which gives the "a file name is needed" refusal
    // tested below.
    app.add_option("--file", parsed.file, "a file")->check(file_name_needed());
    std::ostringstream out;
    std::ostringstream err;
    // check runs after a successful parse; by default it does nothing.
    parsed.status = parse_or_exit(app, static_cast<int>(args.size()), args.data(), out, err, check);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(ParseOrExit, AGoodCommandLineGoesOn) {
    const Parsed parsed = parse({"prog", "--file", "a.txt"});
    EXPECT_EQ(parsed.status, std::nullopt);
    EXPECT_EQ(parsed.file, "a.txt");
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, "");
}

TEST(ParseOrExit, HelpAndVersionGoToStandardOutputWithStatusZero) {
    const Parsed help = parse({"prog", "--help"});
    EXPECT_EQ(help.status, EXIT_COMPLETED);
    EXPECT_NE(help.out.find("a test program"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--file"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Parsed version = parse({"prog", "--version"});
    EXPECT_EQ(version.status, EXIT_COMPLETED);
    // --version answers with the program's name and version although this app never declares that
    // flag.
    EXPECT_EQ(version.out, "prog " GEP_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// Every refusal is one line naming the program and pointing at its help, with status 64.
TEST(ParseOrExit, UsageErrorsAreOneLineAndStatus64) {
    struct Case {
        std::vector<const char*> args;
        std::string reason;
    };
    const std::vector<Case> cases{
        {{"prog", "--nonsense"}, "--nonsense"},
        {{"prog", "--file"}, "--file"},
        {{"prog", "--file", ""}, "a file name is needed"},
        {{"prog", "stray"}, "stray"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.args);
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(parsed.status, EXIT_USAGE);
        EXPECT_EQ(parsed.out, "");
        // rfind at position 0 tests a prefix: the line must start with the program's name.
        EXPECT_EQ(parsed.err.rfind("prog: ", 0), 0U) << parsed.err;
        EXPECT_NE(parsed.err.find(c.reason), std::string::npos) << parsed.err;
        // The only newline must be the last character; an empty err would also pass here, since
        // size() - 1 then wraps to npos, but the prefix check above rules that out.
        EXPECT_EQ(parsed.err.find('\n'), parsed.err.size() - 1) << parsed.err;
        EXPECT_NE(parsed.err.find(" (see prog --help)\n"), std::string::npos) << parsed.err;
    }
}

// The program's own checks after parsing refuse just as CLI11's do.
TEST(ParseOrExit, TheCallersCheckRefusesAsUsage) {
    const Parsed parsed = parse({"prog", "--file", "a.txt"},
                                [] { throw CLI::ValidationError("--file", "not with this one"); });
    EXPECT_EQ(parsed.status, EXIT_USAGE);
    EXPECT_EQ(parsed.err, "prog: --file: not with this one (see prog --help)\n");
}

// Help that cannot be written is an output lost, never a success.
TEST(ParseOrExit, HelpThatCannotBeWrittenIsAnOutputLost) {
    for (const char* flag : {"--help", "--version"}) {
        CLI::App app{"a test program", "prog"};
        const std::vector<const char*> args{"prog", flag};
        BrokenStream out;
        std::ostringstream err;
        // Both flags write to standard output, so the failed write turns the completed status into
        // EXIT_OUTPUT_LOST and is reported on err.
        EXPECT_EQ(parse_or_exit(app, 2, args.data(), out, err), EXIT_OUTPUT_LOST) << flag;
        EXPECT_EQ(err.str().rfind("prog: cannot write standard output", 0), 0U) << err.str();
    }
}

TEST(WriteOrRefuse, TellsWhetherTheTextGotThere) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(write_or_refuse("prog", "text\n", out, err), EXIT_COMPLETED);
    EXPECT_EQ(out.str(), "text\n");
    EXPECT_EQ(err.str(), "");

    BrokenStream broken;
    // err still holds nothing from the first call, so the single-line check covers just this
    // refusal.
    EXPECT_EQ(write_or_refuse("prog", "text\n", broken, err), EXIT_OUTPUT_LOST);
    EXPECT_EQ(err.str().rfind("prog: cannot write standard output", 0), 0U) << err.str();
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
}

}  // namespace
}  // namespace gep
