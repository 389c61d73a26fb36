#include "system/external_tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "system/exit_status.hpp"

extern char** environ;

namespace gep {
namespace {

// Only the end of a long error output is kept: that is where tools say what failed.
constexpr std::size_t ERROR_OUTPUT_LIMIT = 4096;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Closes now and reports whether the kernel accepted every write (close can say no).
    bool close() {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

  private:
    int fd_;
};

std::string system_error(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The tool writes into a new file beside the target, which is renamed over the target only on
// success, so a failed run never leaves a truncated or empty picture behind.
int create_partial_file(const std::string& output_path, std::string& partial_path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        partial_path =
            output_path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(partial_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Blocks SIGPIPE for this thread while it writes to the tool, so a tool that exits early turns
// the write into EPIPE instead of killing us; a SIGPIPE raised meanwhile is consumed.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &previous_);
    }
    ~SigpipeGuard() {
        if (!was_pending_) {
            const timespec no_wait{};
            while (sigtimedwait(&pipe_set_, nullptr, &no_wait) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  private:
    sigset_t pipe_set_{};
    sigset_t previous_{};
    bool was_pending_ = false;
};

// Feeds `input` to the tool and collects its error output until it closes it, both at once so
// that neither side can stall the other on a full pipe.
std::string exchange(FileDescriptor& to_tool, FileDescriptor& from_tool, std::string_view input) {
    const SigpipeGuard guard;
    fcntl(to_tool.get(), F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (input.empty()) to_tool.close();
    std::string errors;
    while (to_tool.is_open() || from_tool.is_open()) {
        pollfd fds[2];
        nfds_t count = 0;
        if (to_tool.is_open()) fds[count++] = {to_tool.get(), POLLOUT, 0};
        if (from_tool.is_open()) fds[count++] = {from_tool.get(), POLLIN, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == to_tool.get()) {
                const ssize_t n =
                    write(to_tool.get(), input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // EPIPE: the tool stopped reading; its exit status will tell why.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    to_tool.close();
            } else {
                char buffer[1024];
                const ssize_t n = read(from_tool.get(), buffer, sizeof buffer);
                if (n > 0) {
                    errors.append(buffer, static_cast<std::size_t>(n));
                    if (errors.size() > 2 * ERROR_OUTPUT_LIMIT)
                        errors.erase(0, errors.size() - ERROR_OUTPUT_LIMIT);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    from_tool.close();
                }
            }
        }
    }
    to_tool.close();
    from_tool.close();
    if (errors.size() > ERROR_OUTPUT_LIMIT) errors.erase(0, errors.size() - ERROR_OUTPUT_LIMIT);
    return errors;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

ToolResult spawn_and_wait(std::span<const std::string> argv, std::string_view input,
                          int output_fd) {
    int in_pipe[2];
    int err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return {ToolStatus::Failed, system_error("pipe", errno)};
    FileDescriptor in_read(in_pipe[0]);
    FileDescriptor in_write(in_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {ToolStatus::Failed, system_error("pipe", errno)};
    FileDescriptor err_read(err_pipe[0]);
    FileDescriptor err_write(err_pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int spawn_error =
        posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    in_read.close();
    err_write.close();
    if (spawn_error == ENOENT) return {ToolStatus::Missing, argv[0] + " was not found on PATH"};
    if (spawn_error != 0)
        return {ToolStatus::Failed, system_error("cannot start " + argv[0], spawn_error)};

    const std::string errors = exchange(in_write, err_read, input);
    const int status = wait_for(pid);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::string detail = argv[0];
    if (status < 0)
        detail += ": lost track of the process";
    else if (WIFEXITED(status))
        detail += " exited with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        detail += " was killed by signal " + std::to_string(WTERMSIG(status));
    if (!errors.empty()) detail += ":\n" + errors;
    return {ToolStatus::Failed, detail};
}

}  // namespace

ToolResult run_tool(std::span<const std::string> argv, std::string_view input,
                    const std::string& output_path) {
    if (argv.empty()) return {ToolStatus::Failed, "no program to run"};
    std::string partial_path;
    FileDescriptor output(create_partial_file(output_path, partial_path));
    if (!output.is_open())
        return {ToolStatus::OutputUnwritable, system_error("cannot create " + output_path, errno)};

    ToolResult result = spawn_and_wait(argv, input, output.get());
    if (!output.close() && result.status == ToolStatus::Ok)
        result = {ToolStatus::OutputUnwritable, system_error("cannot write " + output_path, errno)};
    if (result.status == ToolStatus::Ok &&
        std::rename(partial_path.c_str(), output_path.c_str()) != 0)
        result = {ToolStatus::OutputUnwritable,
                  system_error("cannot put the output at " + output_path, errno)};
    if (result.status != ToolStatus::Ok) unlink(partial_path.c_str());
    return result;
}

int report_tool_result(const ToolResult& result, std::string_view tool, std::string_view package,
                       const std::string& output_path, std::ostream& err) {
    switch (result.status) {
        case ToolStatus::Ok:
            return EXIT_COMPLETED;
        case ToolStatus::Missing:
            err << "gep-study: " << output_path << " needs " << tool
                << ", which is not installed (Debian package " << package << ")." << std::endl;
            return EXIT_TOOL_MISSING;
        case ToolStatus::OutputUnwritable:
            err << "Unable to write to " << output_path << "." << std::endl;
            return EXIT_OUTPUT_LOST;
        case ToolStatus::Failed:
            break;
    }
    std::string detail = result.detail;
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    err << "gep-study: " << tool << " could not draw " << output_path << ": " << detail
        << std::endl;
    return EXIT_OUTPUT_LOST;
}

}  // namespace gep
