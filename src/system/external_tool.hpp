// Runs an external program without a shell: text in through a pipe, its output into a file.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace gep {

enum class ToolStatus {
    Ok,
    Missing,           // the program is not on PATH (or cannot be executed)
    Failed,            // it ran but exited with a non-zero status or died of a signal
    OutputUnwritable,  // the output file cannot be created, written or put in place
};

struct ToolResult {
    ToolStatus status = ToolStatus::Ok;
    std::string detail;  // for anything but ok: what went wrong, with the tool's error output
};

// Runs argv[0], looked up on PATH, with `input` on its standard input and its standard output
// going to `output_path`. The file appears only when the tool succeeds; on any failure whatever
// was at `output_path` before (or nothing) stays as it was.
ToolResult run_tool(std::span<const std::string> argv, std::string_view input,
                    const std::string& output_path);

// Says what went wrong on `err`, naming the tool and its Debian package when it is missing.
// Returns the exit status it calls for: 0 when it went well, EXIT_TOOL_MISSING, or
// EXIT_OUTPUT_LOST when the tool failed or the output could not be written.
int report_tool_result(const ToolResult& result, std::string_view tool, std::string_view package,
                       const std::string& output_path, std::ostream& err);

}  // namespace gep
