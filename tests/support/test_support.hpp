// Helpers shared by the tests: temporary folders, whole-file reads, scripted draws.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace gep {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gep-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary);
    out << content;
}

// Files beyond `bytes` cannot be written while it lives, as on a full disk, by this process and
// the ones it starts: what a write would put past it fails with EFBIG instead of killing it.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limited{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

// Hands out prepared draws and records the bounds each was asked with, so a test pins both
// what an operator does with its draws and exactly which draws it makes.
struct ScriptedSource {
    explicit ScriptedSource(std::vector<std::int32_t> script) : values(std::move(script)) {}

    std::int32_t random_in_range(std::int32_t low, std::int32_t high) {
        bounds.emplace_back(low, high);
        if (next >= values.size()) {
            ADD_FAILURE() << "draw " << next << " in " << low << ".." << high << " not scripted";
            return low;
        }
        const std::int32_t value = values[next++];
        EXPECT_TRUE(low <= value && value <= high)
            << "scripted " << value << " outside " << low << ".." << high;
        return value;
    }

    bool exhausted() const { return next == values.size(); }

    std::vector<std::int32_t> values;
    std::size_t next = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
};

// An executable shell script at `path`, e.g. a fake tool on a PATH of the test's own.
inline void write_script(const std::string& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Whether the process whose id is written in `pid_file` is gone, or goes within a second: a
// kill takes a moment. A killed orphan may stay a zombie when nothing reaps orphans (as in some
// containers): that counts as gone.
inline bool process_gone(const std::string& pid_file) {
    std::ifstream in(pid_file);
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (kill(pid, 0) != 0) return errno == ESRCH;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string line{std::istreambuf_iterator<char>(stat),
                               std::istreambuf_iterator<char>()};
        const std::size_t state = line.rfind(") ");
        if (state != std::string::npos && line[state + 2] == 'Z') return true;
        usleep(10000);
    }
    return false;
}

}  // namespace gep
