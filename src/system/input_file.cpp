/*
 * Opens a named file as an input stream after making sure it is a regular file, not a kernel file,
 * and within a byte limit, then reads it in 64 KiB chunks. InputFile only forwards to its Buffer,
 * which owns the descriptor, keeps the first reason for failing and enforces the limit twice:
 * against the size at open and against the bytes actually read. read_input_file layers a
 * whole-file read on top and returns the reason string, empty on success.
 */
#include "system/input_file.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <streambuf>

namespace gep {

namespace {

std::string too_large(std::int64_t limit) {
    // A limit of whole GiB is told in GiB, anything else in MiB: 16 << 30 gives "16 GiB" and 256
    // << 20 gives "256 MiB".
    const bool gib = limit % (std::int64_t{1} << 30) == 0;
    return "is larger than " + std::to_string(limit >> (gib ? 30 : 20)) + (gib ? " GiB" : " MiB") +
           ", the most read from such a file";
}

}  // namespace

std::string not_regular_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

std::string not_regular(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return not_regular_kind(status.st_mode);
    // The kernel's files call themselves regular but have no size and are made up as read.
    struct statfs system {};
    if (::fstatfs(fd, &system) == 0 &&
        (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))
        return "is a kernel file (/proc or /sys), not a regular file";
    return {};
}

class InputFile::Buffer : public std::streambuf {
  public:
    ~Buffer() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool open(const std::string& path, std::int64_t limit) {
        limit_ = limit;
        // Non-blocking, so that a FIFO without a writer cannot hold the open; it is refused below.
        if (path.empty()) return fail("is no file name");
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            // A socket cannot be opened at all; say what it is rather than the kernel's ENXIO.
            struct stat status {};
            // stat follows links; when it fails or finds a regular file, the open's own errno is
            // reported instead.
            if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
                return fail(not_regular_kind(status.st_mode));
            return fail(std::string("cannot be read: ") + std::strerror(error));
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            return fail(std::string("cannot be read: ") + std::strerror(errno));
        if (std::string why = not_regular(fd_); !why.empty()) return fail(std::move(why));
        // This only checks the size at open; underflow checks the bytes actually read, for a file
        // that grows.
        if (status.st_size > limit_) return fail(too_large(limit_));
        const int flags = ::fcntl(fd_, F_GETFL);
        // Blocking reads are restored for the stream once the file is known to be regular.
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        return true;
    }

    const std::string& reason() const { return reason_; }

  protected:
    int_type underflow() override {
        // The chunk still holds unread bytes, so nothing is read.
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t count = 0;
        do {
            count = ::read(fd_, chunk_.data(), chunk_.size());
        } while (count < 0 && errno == EINTR);
        // Thrown, the stream turns bad; a quiet end would pass a torn file for a whole one.
        if (count < 0) {
            reason_ = std::string("cannot be read: ") + std::strerror(errno);
            throw std::runtime_error(reason_);
        }
        if (count == 0) return traits_type::eof();
        // read_ is the running total over all chunks, so the limit applies to the whole file, not
        // to one read.
        read_ += count;
        if (read_ > limit_) {
            reason_ = too_large(limit_) + " (it grew while being read)";
            throw std::runtime_error(reason_);
        }
        setg(chunk_.data(), chunk_.data(), chunk_.data() + count);
        return traits_type::to_int_type(*gptr());
    }

  private:
    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    int fd_ = -1;
    std::int64_t limit_ = 0;
    std::int64_t read_ = 0;
    std::string reason_;
    std::array<char, 65536> chunk_{};
};

// buffer_ is declared before stream_, so the Buffer already exists when the stream is given its
// pointer.
InputFile::InputFile() : buffer_(std::make_unique<Buffer>()), stream_(buffer_.get()) {}

InputFile::~InputFile() = default;

bool InputFile::open(const std::string& path, std::int64_t limit) {
    return buffer_->open(path, limit);
}

const std::string& InputFile::reason() const {
    return buffer_->reason();
}

std::string read_input_file(const std::string& path, std::string& content, std::int64_t limit) {
    InputFile input;
    // A failed open returns before content is cleared, so the caller's string keeps what it held.
    if (!input.open(path, limit)) return input.reason();
    content.clear();
    std::array<char, 65536> chunk{};
    std::istream& in = input.stream();
    // The last read stops short of a full chunk and fails, yet gcount still holds its bytes, which
    // are appended before the loop ends.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        content.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    // Empty unless underflow recorded a read fault or growth past the limit.
    return input.reason();
}

}  // namespace gep
