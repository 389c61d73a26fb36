#include "system/external_tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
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
        {"no input", {"cat"}, "", "out.txt", std::nullopt, ToolStatus::Ok, ""},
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

TEST(RunTool, AFailureCarriesTheToolsErrorOutput) {
    const TempDir dir;
    const std::vector<std::string> argv{"sh", "-c", "echo 'line 3: bad plot' >&2; exit 3"};
    const ToolResult result = run_tool(argv, "", dir.file("out.svg"));
    EXPECT_EQ(result.status, ToolStatus::Failed);
    EXPECT_NE(result.detail.find("status 3"), std::string::npos) << result.detail;
    EXPECT_NE(result.detail.find("line 3: bad plot"), std::string::npos) << result.detail;
}

}  // namespace
}  // namespace gep
