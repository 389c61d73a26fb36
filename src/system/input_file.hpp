// Where the programs' inputs may come from and how they are read.
//
// An input is a regular file (a symbolic link to one counts) of at most a stated size.
// A folder, a device, a FIFO or a kernel file under /proc or /sys is refused before a byte is
// read: they read as empty, without end, or block, and would pass for data or hang the program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace gep {

// Bounds far beyond real files, so that no input eats the memory: files read whole and parsed
// (experiments, cases), and files of records read line by line (study CSVs, dynamics).
inline constexpr std::int64_t SETTINGS_FILE_LIMIT = std::int64_t{256} << 20;
inline constexpr std::int64_t RECORDS_FILE_LIMIT = std::int64_t{16} << 30;

// An input file open for reading as a stream. A fault met while reading (the disk, or a file
// growing past the limit) leaves the stream bad, and reason() tells it.
class InputFile {
  public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False, with reason() set, when `path` is no input file of at most `limit` bytes.
    bool open(const std::string& path, std::int64_t limit = RECORDS_FILE_LIMIT);
    std::istream& stream() { return stream_; }
    // What follows the file's name in a message: "is a folder, not a regular file", "cannot be
    // read: Permission denied"; empty while nothing went wrong.
    const std::string& reason() const;

  private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::istream stream_;
};

// What a file of `mode` is, when no regular file: "is a folder, not a regular file", ...
std::string not_regular_kind(mode_t mode);

// Why the open file `fd` is no regular file ("is a FIFO, not a regular file", "is a kernel file
// (/proc or /sys), not a regular file"); empty for a regular file.
std::string not_regular(int fd);

// The whole of the input file `path` into `content`. Empty when read, else the reason as
// InputFile::reason() gives it.
std::string read_input_file(const std::string& path, std::string& content,
                            std::int64_t limit = SETTINGS_FILE_LIMIT);

}  // namespace gep
