// Runs gep-study as a user does, in a folder of its own, for the program tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace gep {

struct Finished {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// In a forked child: `binary` with `arguments`, run in `dir` with its output captured in files
// there, which finished_in() reads back.
[[noreturn]] inline void exec_in(const TempDir& dir, const char* binary,
                                 const std::vector<std::string>& arguments) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<const char*> argv{binary};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    execv(binary, const_cast<char* const*>(argv.data()));
    _exit(127);
}

inline Finished finished_in(const TempDir& dir, int status) {
    Finished finished;
    finished.status = status;
    finished.out = read_file(dir.file(".out"));
    finished.err = read_file(dir.file(".err"));
    return finished;
}

// Starts gep-study in `dir` with `arguments`; its output goes to files in `dir`.
// With `path` set, it replaces PATH, so a test can hide the drawing tools. With `own_group` it
// leads a process group of its own, as a terminal's foreground job does.
inline pid_t start_study(const TempDir& dir, const std::vector<std::string>& arguments,
                         const char* path = nullptr, bool own_group = false) {
    const pid_t child = fork();
    // Both sides, so the group exists whichever runs first.
    if (own_group) setpgid(child == 0 ? 0 : child, 0);
    if (child != 0) return child;
    if (path != nullptr) setenv("PATH", path, 1);
    exec_in(dir, GEP_STUDY_BINARY, arguments);
}

inline Finished wait_study(const TempDir& dir, pid_t child) {
    int raw = 0;
    waitpid(child, &raw, 0);
    return finished_in(dir, WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
}

inline Finished run_study(const TempDir& dir, const std::vector<std::string>& arguments,
                          const char* path = nullptr) {
    return wait_study(dir, start_study(dir, arguments, path));
}

inline std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

inline void wait_for_lines(const std::string& path, std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines_in(read_file(path)) < lines && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The study the tests of a whole study run: four seeds into s.csv and s.json.
inline const std::vector<std::string> STUDY{"--seeds", "11:4",  "--jobs",    "1",     "--quiet",
                                            "--out",   "s.csv", "--summary", "s.json"};

// One uninterrupted study over the same seeds, run once for every test of the fixture, to compare
// resumed and summarized ones with.
class StudyProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        whole_dir_ = new TempDir;
        whole_ = run_study(*whole_dir_, STUDY);
    }
    static void TearDownTestSuite() { delete whole_dir_; }

    std::string whole_csv() const { return read_file(whole_dir_->file("s.csv")); }
    std::string whole_json() const { return read_file(whole_dir_->file("s.json")); }

    static inline TempDir* whole_dir_ = nullptr;
    static inline Finished whole_;
};

}  // namespace gep
