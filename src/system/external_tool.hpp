// Runs an external program without a shell: text in through a pipe, its output into a file.
#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace gep {

enum class ToolStatus {
    Ok,
    Missing,  // the program is not on PATH (or cannot be executed)
    Failed,   // it exited with a non-zero status, died of a signal or wrote no whole output
    OutputUnwritable,  // the output file cannot be created, written or put in place
    TimedOut,          // it was still running at its time limit, and was ended
    Interrupted,       // the stop flag was set before or while it ran; it was ended
};

struct ToolResult {
    ToolStatus status = ToolStatus::Ok;
    // For anything but ok: what went wrong, with the tool's error output; for TimedOut the
    // limit, as "60 seconds".
    std::string detail;
};

// What ends a tool early. It runs in a process group of its own, so a Ctrl-C at the terminal
// reaches only this program, which ends the tool and everything the tool started as one.
struct ToolLimits {
    std::chrono::milliseconds time_limit{0};  // zero: none
    const std::atomic<bool>* stop = nullptr;  // looked at every few milliseconds while it runs
};

// Runs argv[0], looked up on PATH, with `input` on its standard input and its standard output
// written, through a pipe and every write checked, to `output_path` as a ReplacementFile (a
// link's file is replaced, the link stays). The file appears only when the tool succeeds: it
// exits 0 and its output is whole (not empty and, for an SVG picture, up to its closing tag) and
// written. On any failure whatever was at `output_path` before (or nothing) stays as it was.
// When the tool ends, whatever it left running in its process group is killed.
ToolResult run_tool(std::span<const std::string> argv, std::string_view input,
                    const std::string& output_path, const ToolLimits& limits = {});

// Says what went wrong on `err`, naming the tool and its Debian package when it is missing.
// Returns the exit status it calls for: 0 when it went well, EXIT_TOOL_MISSING,
// EXIT_INTERRUPTED, or EXIT_OUTPUT_LOST when the tool failed, ran out of time or the output
// could not be written.
int report_tool_result(const ToolResult& result, std::string_view tool, std::string_view package,
                       const std::string& output_path, std::ostream& err);

}  // namespace gep
