#include "system/external_tool.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace gep {
namespace {

TEST(RunTool, ReportsEachOutcomeAndLeavesAFileOnlyOnSuccess) {
    const std::string big_input(1 << 20, 'x');
    const struct {
        const char* name;
        std::vector<std::string> argv;
        std::string input;
        std::string output_name;
        std::optional<std::string> earlier_content;  // what the output file held before
        ToolStatus status;
        std::optional<std::string> content;  // afterwards; nullopt: no file
    } cases[] = {
        {"copies stdin", {"cat"}, "hello\n", "out.txt", std::nullopt, ToolStatus::Ok, "hello\n"},
        {"replaces an old file", {"cat"}, "new", "out.txt", "old", ToolStatus::Ok, "new"},
        {"no input", {"echo", "drawn"}, "", "out.txt", std::nullopt, ToolStatus::Ok, "drawn\n"},
        {"a tool that stops reading early",
         {"head", "-c", "5"},
         big_input,
         "out.txt",
         std::nullopt,
         ToolStatus::Ok,
         "xxxxx"},
        {"a name that looks like a command",
         {"cat"},
         "safe",
         "a b;$(touch pwned)'.svg",
         std::nullopt,
         ToolStatus::Ok,
         "safe"},
        {"missing tool",
         {"gep-no-such-tool"},
         "x",
         "out.txt",
         std::nullopt,
         ToolStatus::Missing,
         std::nullopt},
        {"missing tool keeps the old file",
         {"gep-no-such-tool"},
         "x",
         "out.txt",
         "old",
         ToolStatus::Missing,
         "old"},
        {"failing tool",
         {"sh", "-c", "cat; echo broken >&2; exit 3"},
         big_input,
         "out.txt",
         std::nullopt,
         ToolStatus::Failed,
         std::nullopt},
        {"failing tool keeps the old file",
         {"sh", "-c", "exit 1"},
         "x",
         "out.txt",
         "old",
         ToolStatus::Failed,
         "old"},
        {"folder missing",
         {"cat"},
         "x",
         "no-such-folder/out.txt",
         std::nullopt,
         ToolStatus::OutputUnwritable,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string output = dir.file(c.output_name);
        if (c.earlier_content) write_file(output, *c.earlier_content);

        const ToolResult result = run_tool(c.argv, c.input, output);

        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_EQ(std::filesystem::exists(output), c.content.has_value());
        if (c.content) {
            EXPECT_EQ(read_file(output), *c.content);
        }
        // Only the output (if any) remains: no partial file, and nothing a shell would have made.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, c.content ? 1 : 0);
    }
}

// A tool's own exit status is not the whole story: what it wrote, and whether that could be
// written, decides too. Whatever goes wrong, the earlier picture stays and no partial is left.
TEST(RunTool, ATruncatedOrEmptyOutputIsAFailureAndKeepsTheEarlierFile) {
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg width=\"8\">\n<g/>\n</svg>\n";
    std::string big_svg(64 * 1024, ' ');
    big_svg.replace(0, 5, "<svg>");
    big_svg.replace(big_svg.size() - 7, 7, "</svg>\n");
    const struct {
        const char* name;
        std::vector<std::string> argv;
        std::string input;
        rlim_t size_limit;  // RLIM_INFINITY: none
        ToolStatus status;
        std::string detail;  // a part of it
    } cases[] = {
        {"a whole picture", {"cat"}, svg, RLIM_INFINITY, ToolStatus::Ok, ""},
        {"a whole picture with blank lines after it",
         {"cat"},
         svg + "\n \n",
         RLIM_INFINITY,
         ToolStatus::Ok,
         ""},
        {"the disk fills up under it",
         {"cat"},
         big_svg,
         4096,
         ToolStatus::OutputUnwritable,
         "File too large"},
        {"the disk is full from the start",
         {"cat"},
         svg,
         0,
         ToolStatus::OutputUnwritable,
         "File too large"},
        {"exits 0 having written nothing",
         {"true"},
         svg,
         RLIM_INFINITY,
         ToolStatus::Failed,
         "true wrote nothing"},
        {"exits 0 having written half a picture",
         {"head", "-c", "30"},
         svg,
         RLIM_INFINITY,
         ToolStatus::Failed,
         "head wrote an incomplete SVG picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string output = dir.file("plot.svg");
        write_file(output, "earlier");

        ToolResult result;
        {
            const FileSizeLimit limit(c.size_limit);
            result = run_tool(c.argv, c.input, output);
        }

        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        EXPECT_EQ(read_file(output), c.status == ToolStatus::Ok ? c.input : "earlier");
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1) << "a partial file was left";
    }
}

// A writer that left the tool's process group, and so outlives it, writing without end: once the
// tool has exited, what it wrote is taken and the rest is not waited for.
TEST(RunTool, AWriterThatLeftTheGroupDoesNotHoldUpTheEnd) {
    const TempDir dir;
    const std::vector<std::string> argv{
        "sh", "-c", "setsid sh -c 'while echo more; do :; done' & sleep 0.2; echo drawn"};
    const auto start = std::chrono::steady_clock::now();
    const ToolResult result = run_tool(argv, "", dir.file("out.txt"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(result.status, ToolStatus::Ok) << result.detail;
    EXPECT_NE(read_file(dir.file("out.txt")).find("drawn\n"), std::string::npos);
}

TEST(RunTool, AFailureCarriesTheToolsErrorOutput) {
    const TempDir dir;
    const std::vector<std::string> argv{"sh", "-c", "echo 'line 3: bad plot' >&2; exit 3"};
    const ToolResult result = run_tool(argv, "", dir.file("out.svg"));
    EXPECT_EQ(result.status, ToolStatus::Failed);
    EXPECT_NE(result.detail.find("status 3"), std::string::npos) << result.detail;
    EXPECT_NE(result.detail.find("line 3: bad plot"), std::string::npos) << result.detail;
}

// Tools that would run for ever, each with a child of its own that holds the error output open:
// the time limit or the stop flag ends the tool and the child at once, and leaves no file. The
// wait is for the tool, not its pipes: a tool that leaves a child behind is done when it exits.
TEST(RunTool, EndsTheToolAndAllItStartedAtItsLimitOrOnStop) {
    using std::chrono::milliseconds;
    const std::string hangs = "sleep 1000 & echo $! > \"$1\"; wait\n";
    enum class Stop { Never, BeforeTheStart, OnceRunning };
    const struct {
        const char* name;
        std::string script;  // $1: where it writes its child's process id
        milliseconds limit;  // every tool that hangs has one, so a fault cannot hang the test
        Stop stop;
        ToolStatus status;
        std::optional<std::string> content;
    } cases[] = {
        {"the time limit", hangs, milliseconds(300), Stop::Never, ToolStatus::TimedOut, {}},
        {"stopped while it runs",
         hangs,
         milliseconds(5000),
         Stop::OnceRunning,
         ToolStatus::Interrupted,
         {}},
        {"stopped before it starts",
         hangs,
         milliseconds(5000),
         Stop::BeforeTheStart,
         ToolStatus::Interrupted,
         {}},
        {"done, with a child left behind", "sleep 1000 & echo $! > \"$1\"; echo drawn\n",
         milliseconds(5000), Stop::Never, ToolStatus::Ok, "drawn\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const TempDir pids;
        const std::string output = dir.file("out.svg");
        const std::string child = pids.file("child.pid");
        std::atomic<bool> stop{c.stop == Stop::BeforeTheStart};
        const std::jthread stopper([&stop, &c, &child] {
            if (c.stop != Stop::OnceRunning) return;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!std::filesystem::exists(child) && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(milliseconds(5));
            stop = true;
        });
        const std::vector<std::string> argv{"sh", "-c", c.script, "sh", child};
        const auto start = std::chrono::steady_clock::now();

        const ToolResult result = run_tool(argv, "", output, {c.limit, &stop});

        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(result.status, c.status) << result.detail;
        if (c.status == ToolStatus::TimedOut) {
            EXPECT_EQ(result.detail, "0.3 seconds");
        }
        EXPECT_EQ(std::filesystem::exists(output), c.content.has_value());
        if (c.content) {
            EXPECT_EQ(read_file(output), *c.content);
        }
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, c.content ? 1 : 0) << "a partial file was left";
        if (std::filesystem::exists(child)) {
            EXPECT_TRUE(process_gone(child)) << "the tool's child outlived it";
        } else {
            EXPECT_EQ(c.stop, Stop::BeforeTheStart) << "the tool never started its child";
        }
    }
}

}  // namespace
}  // namespace gep
