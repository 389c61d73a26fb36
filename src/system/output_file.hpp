// Where the programs' outputs may go and how they are put there.
//
// An output is a regular file, or a name not taken yet, in a folder that exists and can be
// written; a symbolic link counts as the file it names. No output may name an input or another
// output of the same command. A whole output is written beside its target and renamed over it, so
// a failure never leaves a torn file behind and a link stays a link.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gep {

// How an output is written, which decides what its folder must allow.
enum class OutputMode {
    Replace,  // a new file beside the target renamed over it: the folder must be writable
    InPlace,  // opened and written where it is: the folder must be writable only to create it
};

struct OutputRefusal {
    int status = 0;      // EXIT_USAGE for a name that is no regular file, else EXIT_OUTPUT_LOST
    std::string reason;  // what follows the name, e.g. "is a FIFO, not a regular file"
};

// Why `path` cannot take an output written the `mode` way; nothing when it can.
std::optional<OutputRefusal> check_output(const std::string& path, OutputMode mode);

// Whether two names lead to the same file: the same device and inode where it exists, the same
// absolute path (links resolved) where it does not yet.
bool same_file(const std::string& a, const std::string& b);

// A file named on a command line: by its option ("--out"), or "the input" for an operand.
struct NamedFile {
    std::string option;
    std::string path;
};

// The operands of a command line, each as "the input".
std::vector<NamedFile> operands_named(std::span<const std::string> paths);

struct NamedOutput {
    std::string option;
    std::string path;
    OutputMode mode = OutputMode::Replace;
};

// check_output() for every output, then that none names an input or an earlier output. On the
// first fault, one line on `err` headed by `program`, and its status; 0 when all may go ahead.
int check_outputs(std::string_view program, std::span<const NamedFile> inputs,
                  std::span<const NamedOutput> outputs, std::ostream& err);

// A whole output: written to a new file in the folder of the file `path` names, which commit()
// renames over that file. Dropped unless committed. The new file is named
// FILE.partial-HOST-PID-N; open() removes such files of FILE that a process of this host left
// behind when it was killed outright, once that process no longer runs.
class ReplacementFile {
  public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the new file; false, with error() set, when it cannot.
    bool open();
    bool write(std::string_view data);
    // Makes sure every byte reached the disk, closes the new file and puts it in place; false,
    // with error() set, when it cannot, and the file it would replace stays as it was.
    bool commit();
    // "cannot write PATH: why", after a failure.
    const std::string& error() const { return error_; }

  private:
    bool fail(int error_number);

    std::string path_;    // as the user named it
    std::string target_;  // the file it names, links followed
    std::string partial_;
    int fd_ = -1;
    std::string error_;
};

// `content` as the whole of the file `path` names. Empty when written, else "cannot write PATH:
// why", and whatever was there before stays.
std::string write_output_file(const std::string& path, std::string_view content);

}  // namespace gep
