#include "system/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "system/exit_status.hpp"
#include "system/input_file.hpp"

namespace gep {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int LINK_HOPS = 40;

// The name the last link of a chain points at: the file itself, or for a dangling link the name
// it would be created under. Links inside the folders on the way are left to the kernel.
fs::path resolved_target(const std::string& path) {
    fs::path current = path;
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) break;
        const fs::path target = fs::read_symlink(current, error);
        if (error) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

fs::path folder_of(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

struct FileKey {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // where it does not exist

    bool operator==(const FileKey&) const = default;
};

FileKey key_of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return {true, status.st_dev, status.st_ino, {}};
    std::error_code error;
    const fs::path absolute = fs::absolute(resolved_target(path), error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return {false, 0, 0, (error ? absolute : canonical).lexically_normal().string()};
}

std::string host_name() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return "unknown";
    return name.data();
}

// The process id in the rest of a partial's name, "PID-N"; nothing when it is not one.
std::optional<pid_t> partial_owner(std::string_view rest) {
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash + 1 == rest.size()) return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (error != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
    const std::string_view number = rest.substr(dash + 1);
    if (number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return pid;
}

// A process killed outright (SIGKILL, a power cut) cannot remove its partial: the next writer of
// the same file does, once that process is gone. The host is in the name because on a folder
// that several machines share, a process id says nothing about another machine's processes.
void remove_abandoned_partials(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".partial-" + host_name() + "-";
    std::error_code error;
    for (fs::directory_iterator entry(folder_of(target), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::optional<pid_t> owner =
            partial_owner(std::string_view(name).substr(prefix.size()));
        if (!owner || *owner == ::getpid()) continue;
        // EPERM: alive under another user.
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code kind_error;
        if (entry->symlink_status(kind_error).type() != fs::file_type::regular) continue;
        ::unlink(entry->path().c_str());
    }
}

}  // namespace

std::vector<NamedFile> operands_named(std::span<const std::string> paths) {
    std::vector<NamedFile> named;
    named.reserve(paths.size());
    for (const std::string& path : paths)
        named.push_back({"the input", path});
    return named;
}

std::optional<OutputRefusal> check_output(const std::string& path, OutputMode mode) {
    if (path.empty()) return OutputRefusal{EXIT_USAGE, "is no file name"};
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return OutputRefusal{EXIT_USAGE, not_regular_kind(status.st_mode)};
        if (mode == OutputMode::InPlace) return std::nullopt;
    } else if (errno != ENOENT) {
        return OutputRefusal{EXIT_OUTPUT_LOST,
                             std::string("cannot be written: ") + std::strerror(errno)};
    }
    const fs::path folder = folder_of(resolved_target(path));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return OutputRefusal{EXIT_OUTPUT_LOST,
                             "cannot be written: " + folder.string() + ": " + std::strerror(errno)};
    return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b) {
    return key_of(a) == key_of(b);
}

int check_outputs(std::string_view program, std::span<const NamedFile> inputs,
                  std::span<const NamedOutput> outputs, std::ostream& err) {
    for (const NamedOutput& output : outputs) {
        if (const auto refusal = check_output(output.path, output.mode)) {
            err << program << ": " << output.option << ' ' << output.path << ' ' << refusal->reason
                << "; nothing was run." << std::endl;
            return refusal->status;
        }
    }
    const auto refuse = [&](const NamedOutput& output, const std::string& option,
                            const std::string& path) {
        err << program << ": " << output.option << ' ' << output.path << " names the same file as "
            << option << ' ' << path << "; nothing was run." << std::endl;
        return EXIT_USAGE;
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const NamedFile& input : inputs) {
            if (same_file(outputs[i].path, input.path))
                return refuse(outputs[i], input.option, input.path);
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (same_file(outputs[i].path, outputs[k].path))
                return refuse(outputs[i], outputs[k].option, outputs[k].path);
        }
    }
    return EXIT_COMPLETED;
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!partial_.empty()) ::unlink(partial_.c_str());
}

bool ReplacementFile::fail(int error_number) {
    error_ = "cannot write " + path_ + ": " + std::strerror(error_number);
    return false;
}

bool ReplacementFile::open() {
    // The file a link names is replaced, not the link, so the new file goes beside that one.
    target_ = resolved_target(path_).string();
    struct stat status {};
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    // Renaming over a device or a FIFO would put a plain file in its place.
    if (exists && !S_ISREG(status.st_mode)) {
        error_ = "cannot write " + path_ + ": it " + not_regular_kind(status.st_mode);
        return false;
    }
    remove_abandoned_partials(target_);
    static std::atomic<unsigned> counter{0};
    const std::string stem = target_ + ".partial-" + host_name() + "-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        partial_ = stem + "-" + std::to_string(counter++);
        fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int error_number = errno;
        partial_.clear();
        return fail(error_number);
    }
    // A replaced file keeps who may read it: a private file must not become readable to all.
    if (exists) ::fchmod(fd_, status.st_mode & 07777);
    return true;
}

bool ReplacementFile::write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd_, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail(errno);
        if (written == 0) return fail(EIO);
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReplacementFile::commit() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return fail(EBADF);
    // Some file systems say that the disk was full only here, or only at the close.
    if (::fdatasync(fd) != 0) {
        const int error_number = errno;
        ::close(fd);
        return fail(error_number);
    }
    if (::close(fd) != 0) return fail(errno);
    // Whatever took the name meanwhile must be a regular file too, for the same reason as above.
    struct stat status {};
    if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error_ = "cannot write " + path_ + ": it " + not_regular_kind(status.st_mode);
        return false;
    }
    if (std::rename(partial_.c_str(), target_.c_str()) != 0) return fail(errno);
    partial_.clear();
    return true;
}

std::string write_output_file(const std::string& path, std::string_view content) {
    ReplacementFile file(path);
    if (file.open() && file.write(content) && file.commit()) return {};
    return file.error();
}

}  // namespace gep
