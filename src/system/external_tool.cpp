#include "system/external_tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "system/exit_status.hpp"
#include "system/output_file.hpp"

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

// How often a running tool is looked at: Ctrl-C still feels immediate, and it costs nothing.
constexpr std::chrono::milliseconds POLL_INTERVAL{50};

// Whether the tool has ended, leaving it unreaped: until it is reaped its id still names its
// process group, so killing the group cannot hit another process that took the number.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;  // ECHILD: there is nothing left to wait for
    return info.si_pid == pid;
}

// Appends what is waiting on the tool's error output, and says whether there was any; closes it
// at its end or on an error.
bool read_errors(FileDescriptor& from_tool, std::string& errors) {
    char buffer[1024];
    const ssize_t n = read(from_tool.get(), buffer, sizeof buffer);
    if (n > 0) {
        errors.append(buffer, static_cast<std::size_t>(n));
        if (errors.size() > 2 * ERROR_OUTPUT_LIMIT)
            errors.erase(0, errors.size() - ERROR_OUTPUT_LIMIT);
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) from_tool.close();
    return false;
}

enum class Ending { Exited, TimedOut, Interrupted, OutputLost };

// What the tool writes, on its way into the output file: every write is checked as it comes, so a
// full disk ends the tool instead of leaving it to shrug off a failed write and exit 0.
class OutputStream {
  public:
    explicit OutputStream(ReplacementFile& file) : file_(file) {}

    // Passes on up to `most` bytes of what is waiting on the pipe: how many, or nothing when they
    // cannot be written. Closes the pipe at its end or on an error.
    std::optional<std::size_t> pass_on(FileDescriptor& from_tool, std::size_t most = CHUNK) {
        std::array<char, CHUNK> buffer{};
        const ssize_t n = read(from_tool.get(), buffer.data(), std::min(most, buffer.size()));
        if (n > 0) {
            const std::string_view data(buffer.data(), static_cast<std::size_t>(n));
            if (bytes_ == 0) head_ = data.substr(0, HEAD_SIZE);
            bytes_ += data.size();
            tail_.append(data);
            if (tail_.size() > 2 * TAIL_SIZE) tail_.erase(0, tail_.size() - TAIL_SIZE);
            if (!file_.write(data)) return std::nullopt;
            return data.size();
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) from_tool.close();
        return 0;
    }

    // Empty when the output is whole, else why not. Only an SVG picture tells its own end: the
    // closing tag, after which nothing but blank space may follow.
    std::string fault(const std::string& tool) const {
        if (bytes_ == 0) return tool + " wrote nothing";
        const std::size_t start = head_.find_first_not_of(" \t\r\n");
        const bool svg = start != std::string::npos && (head_.compare(start, 5, "<?xml") == 0 ||
                                                        head_.compare(start, 4, "<svg") == 0);
        if (!svg) return {};
        const std::size_t end = tail_.find_last_not_of(" \t\r\n");
        if (end != std::string::npos && end + 1 >= 6 && tail_.compare(end - 5, 6, "</svg>") == 0)
            return {};
        return tool + " wrote an incomplete SVG picture (" + std::to_string(bytes_) +
               " bytes without its closing </svg>)";
    }

  private:
    static constexpr std::size_t CHUNK = 65536;
    static constexpr std::size_t HEAD_SIZE = 16;
    static constexpr std::size_t TAIL_SIZE = 256;

    ReplacementFile& file_;
    std::size_t bytes_ = 0;
    std::string head_;
    std::string tail_;
};

// Feeds `input` to the tool and collects its output and error output, all at once so that no
// side can stall another on a full pipe, until the tool ends or `limits` or a failed write end
// it. The wait is for the process, not its pipes: something it started could hold those open for
// ever.
Ending supervise(pid_t pid, FileDescriptor& to_tool, FileDescriptor& output_pipe,
                 OutputStream& output, FileDescriptor& from_tool, std::string_view input,
                 const ToolLimits& limits, std::string& errors) {
    const SigpipeGuard guard;
    fcntl(to_tool.get(), F_SETFL, O_NONBLOCK);
    fcntl(output_pipe.get(), F_SETFL, O_NONBLOCK);
    fcntl(from_tool.get(), F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
    std::size_t written = 0;
    if (input.empty()) to_tool.close();
    // With every pipe closed the tool is usually ending already: look again soon, then less often.
    std::chrono::milliseconds idle{1};
    while (!has_ended(pid)) {
        if (limits.stop != nullptr && limits.stop->load()) return Ending::Interrupted;
        std::chrono::milliseconds wait = POLL_INTERVAL;
        if (limits.time_limit.count() > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Ending::TimedOut;
            wait = std::min(wait, left);
        }
        pollfd fds[3];
        nfds_t count = 0;
        if (to_tool.is_open()) fds[count++] = {to_tool.get(), POLLOUT, 0};
        if (output_pipe.is_open()) fds[count++] = {output_pipe.get(), POLLIN, 0};
        if (from_tool.is_open()) fds[count++] = {from_tool.get(), POLLIN, 0};
        if (count == 0) {
            wait = std::min(wait, idle);
            idle = std::min(2 * idle, POLL_INTERVAL);
        }
        // A signal cuts the wait short (EINTR), and the loop looks at the stop flag again.
        if (poll(fds, count, static_cast<int>(wait.count())) <= 0) continue;
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == to_tool.get()) {
                const ssize_t n =
                    write(to_tool.get(), input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // EPIPE: the tool stopped reading; its exit status will tell why.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    to_tool.close();
            } else if (fds[k].fd == output_pipe.get()) {
                if (!output.pass_on(output_pipe)) return Ending::OutputLost;
            } else {
                read_errors(from_tool, errors);
            }
        }
    }
    return Ending::Exited;
}

int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// "60 seconds", "0.25 seconds".
std::string seconds_text(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text + (ms == 1000 ? " second" : " seconds");
}

ToolResult spawn_and_wait(std::span<const std::string> argv, std::string_view input,
                          ReplacementFile& output, const ToolLimits& limits) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return {ToolStatus::Failed, system_error("pipe", errno)};
    FileDescriptor in_read(in_pipe[0]);
    FileDescriptor in_write(in_pipe[1]);
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return {ToolStatus::Failed, system_error("pipe", errno)};
    FileDescriptor out_read(out_pipe[0]);
    FileDescriptor out_write(out_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {ToolStatus::Failed, system_error("pipe", errno)};
    FileDescriptor err_read(err_pipe[0]);
    FileDescriptor err_write(err_pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    // A group of its own (see ToolLimits), and signals as a fresh program has them, whatever
    // this thread blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
        sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int spawn_error =
        posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    in_read.close();
    out_write.close();
    err_write.close();
    if (spawn_error == ENOENT) return {ToolStatus::Missing, argv[0] + " was not found on PATH"};
    if (spawn_error != 0)
        return {ToolStatus::Failed, system_error("cannot start " + argv[0], spawn_error)};

    std::string errors;
    OutputStream stream(output);
    Ending ending = supervise(pid, in_write, out_read, stream, err_read, input, limits, errors);
    // Nothing the tool started outlives it, least of all when it is ended early.
    kill(-pid, SIGKILL);
    in_write.close();
    // All the tool wrote before it exited is in the pipe by now: that much is passed on and no
    // more, so that a writer that left the group cannot keep us waiting.
    int queued = 0;
    if (ending == Ending::Exited && ioctl(out_read.get(), FIONREAD, &queued) == 0) {
        for (auto left = static_cast<std::size_t>(std::max(queued, 0)); left > 0;) {
            const std::optional<std::size_t> passed = stream.pass_on(out_read, left);
            if (!passed) ending = Ending::OutputLost;
            if (!passed || *passed == 0) break;
            left -= *passed;
        }
    }
    while (err_read.is_open() && read_errors(err_read, errors)) {
    }
    const int status = reap(pid);
    if (ending == Ending::TimedOut) return {ToolStatus::TimedOut, seconds_text(limits.time_limit)};
    if (ending == Ending::Interrupted) return {ToolStatus::Interrupted, argv[0] + " was ended"};
    if (ending == Ending::OutputLost) return {ToolStatus::OutputUnwritable, output.error()};
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::string fault = stream.fault(argv[0]);
        if (fault.empty()) return {};
        return {ToolStatus::Failed, std::move(fault)};
    }
    std::string detail = argv[0];
    if (status < 0)
        detail += ": lost track of the process";
    else if (WIFEXITED(status))
        detail += " exited with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        detail += " was killed by signal " + std::to_string(WTERMSIG(status));
    if (errors.size() > ERROR_OUTPUT_LIMIT) errors.erase(0, errors.size() - ERROR_OUTPUT_LIMIT);
    if (!errors.empty()) detail += ":\n" + errors;
    return {ToolStatus::Failed, detail};
}

}  // namespace

ToolResult run_tool(std::span<const std::string> argv, std::string_view input,
                    const std::string& output_path, const ToolLimits& limits) {
    if (argv.empty()) return {ToolStatus::Failed, "no program to run"};
    if (limits.stop != nullptr && limits.stop->load())
        return {ToolStatus::Interrupted, argv[0] + " was not started"};
    // The picture appears only on success, so a failed run never leaves a torn one behind.
    ReplacementFile output(output_path);
    if (!output.open()) return {ToolStatus::OutputUnwritable, output.error()};
    ToolResult result = spawn_and_wait(argv, input, output, limits);
    if (result.status == ToolStatus::Ok && !output.commit())
        result = {ToolStatus::OutputUnwritable, output.error()};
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
            err << "gep-study: " << result.detail << std::endl;
            return EXIT_OUTPUT_LOST;
        case ToolStatus::TimedOut:
            err << "gep-study: " << tool << " was still drawing " << output_path << " after "
                << result.detail << ", its time limit (--tool-timeout), and was stopped."
                << std::endl;
            return EXIT_OUTPUT_LOST;
        case ToolStatus::Interrupted:
            err << "gep-study: interrupted; " << output_path << " was not drawn." << std::endl;
            return EXIT_INTERRUPTED;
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
