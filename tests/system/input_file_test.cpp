/*
 * Checks that read_input_file and InputFile read only regular files, whether named directly,
 * through a symbolic link or through a hard link, and refuse every other kind of path with a fixed
 * reason. read_input_file fills a string and returns the reason, which is empty on success.
 * InputFile::open returns whether it succeeded and keeps the reason for reason(); after that,
 * stream() gives the contents. The other tests check the size limits with sparse files and read a
 * 20000-line file through the stream.
 */
#include "system/input_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace gep {
namespace {

namespace fs = std::filesystem;

// Only a regular file is read, whatever leads to it; everything else is refused at once, a FIFO
// without a writer included, with what it is.
TEST(InputFile, OnlyARegularFileIsRead) {
    TempDir dir;
    write_file(dir.file("plain.txt"), "a,target\n1,2\n");
    fs::create_symlink("plain.txt", dir.file("to-plain"));
    fs::create_hard_link(dir.file("plain.txt"), dir.file("hard.txt"));
    fs::create_directory(dir.file("sub"));
    // No process ever opens this FIFO for writing, so its row passes only if it is refused without
    // waiting for a writer.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("to-zero"));
    // A link named loop that points at itself, so resolving it fails and the last row expects the
    // system's message for that.
    fs::create_symlink("loop", dir.file("loop"));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.file("socket");
    // The address was zero-initialised and copy writes no terminator, so a path shorter than
    // sun_path leaves at least one zero byte to end it.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // Binding creates the socket file at socket_path; the descriptor stays open until the close at
    // the end.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string path;
        std::string reason;  // empty: read
    } rows[] = {
        {dir.file("plain.txt"), ""},
        {dir.file("to-plain"), ""},
        {dir.file("hard.txt"), ""},
        {dir.file("sub"), "is a folder, not a regular file"},
        {dir.file("fifo"), "is a FIFO, not a regular file"},
        {socket_path, "is a socket, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
        {dir.file("to-zero"), "is a device, not a regular file"},
        {"/proc/version", "is a kernel file (/proc or /sys), not a regular file"},
        {"/proc/self/status", "is a kernel file (/proc or /sys), not a regular file"},
        {dir.file("none.txt"), "cannot be read: No such file or directory"},
        {"", "is no file name"},
        {dir.file("loop"), "cannot be read: Too many levels of symbolic links"},
    };
    for (const auto& row : rows) {
        // Filled beforehand so that a successful read has to replace this text rather than append
        // to it.
        std::string content = "left over";
        EXPECT_EQ(read_input_file(row.path, content), row.reason) << row.path;
        if (row.reason.empty()) {
            EXPECT_EQ(content, "a,target\n1,2\n") << row.path;
        }
        InputFile input;
        // Each row is checked again through InputFile: open must succeed exactly when the expected
        // reason is empty.
        EXPECT_EQ(input.open(row.path), row.reason.empty()) << row.path;
        EXPECT_EQ(input.reason(), row.reason) << row.path;
    }
    close(listener);
}

// A file beyond the limit is refused by its size, before any of it is read; at the limit it is
// read whole. Sparse files: the test writes next to nothing.
TEST(InputFile, AFileBeyondTheLimitIsRefusedWithTheLimit) {
    TempDir dir;
    // 1 << 20 bytes is 1 MiB, which is the figure the refusal message quotes; it is passed as
    // read_input_file's third argument.
    constexpr std::int64_t LIMIT = std::int64_t{1} << 20;
    for (const std::int64_t size : {LIMIT, LIMIT + 1}) {
        const std::string path = dir.file("sparse-" + std::to_string(size));
        write_file(path, "");
        // Extending an empty file makes it sparse, so even the LIMIT + 1 file takes next to no
        // disk space.
        fs::resize_file(path, static_cast<std::uintmax_t>(size));
        std::string content;
        const std::string reason = read_input_file(path, content, LIMIT);
        if (size == LIMIT) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(content.size(), static_cast<std::size_t>(LIMIT));
        } else {
            EXPECT_EQ(reason, "is larger than 1 MiB, the most read from such a file");
            EXPECT_EQ(content, "");
        }
    }
    const std::string huge = dir.file("huge");
    write_file(huge, "");
    // One byte past RECORDS_FILE_LIMIT: InputFile refuses it by the 16 GiB limit, while
    // read_input_file with no limit given refuses it by 256 MiB.
    fs::resize_file(huge, static_cast<std::uintmax_t>(RECORDS_FILE_LIMIT) + 1);
    InputFile input;
    EXPECT_FALSE(input.open(huge));
    EXPECT_EQ(input.reason(), "is larger than 16 GiB, the most read from such a file");
    std::string content;
    EXPECT_EQ(read_input_file(huge, content),
              "is larger than 256 MiB, the most read from such a file");
}

// The stream reads the file through, line by line, as the study files are read.
TEST(InputFile, TheStreamReadsTheWholeFile) {
    TempDir dir;
    std::string text;
    // Each line is numbered, so a lost, repeated or reordered line changes the text read back.
    for (int line = 0; line < 20000; ++line)
        text += std::to_string(line) + ",x\n";
    write_file(dir.file("rows.csv"), text);
    InputFile input;
    ASSERT_TRUE(input.open(dir.file("rows.csv")));
    std::string line;
    std::string read;
    while (std::getline(input.stream(), line))
        read += line + "\n";
    EXPECT_EQ(read, text);
    // getline ends the loop at end of file; bad() would mean a read error instead, and the reason
    // must stay empty.
    EXPECT_FALSE(input.stream().bad());
    EXPECT_EQ(input.reason(), "");
}

}  // namespace
}  // namespace gep
