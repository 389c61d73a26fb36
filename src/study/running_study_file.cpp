#include "study/running_study_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "study/study_csv.hpp"
#include "system/exit_status.hpp"
#include "system/input_file.hpp"

namespace gep {

namespace {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

RunningStudyFile::~RunningStudyFile() {
    if (fd_ >= 0) ::close(fd_);
}

int RunningStudyFile::open(const std::string& path, const SeedRange& range, const Experiment& study,
                           SeedSet& done, StudyCounts& counts, std::ostream& err) {
    path_ = path;
    int write_error = 0;
    if (const int refused = open_locked(write_error, err)) return refused;
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return refuse_write(err);
    if (status.st_size == 0) return start_new(study, write_error, err);
    std::int64_t complete_bytes = 0;
    if (const int refused = read_kept(range, study, done, counts, complete_bytes, err))
        return refused;
    if (write_error != 0 && (done_in_range_ < range.count || complete_bytes < status.st_size))
        return refuse_write(err, write_error);
    return cut_torn_end(complete_bytes, status.st_size, err);
}

int RunningStudyFile::open_locked(int& write_error, std::ostream& err) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A complete study writes nothing, so a file it may only read still resumes: the lock needs
    // no more than a descriptor. Why it cannot be written is kept for when it must be.
    write_error = fd_ < 0 ? errno : 0;
    if (write_error == EACCES || write_error == EROFS)
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return refuse_write(err, write_error);
    // A kernel file passes for a regular one, and as its owner the study could write into it.
    if (const std::string why = not_regular(fd_); !why.empty()) {
        err << "gep-study: " << path_ << " " << why << "; nothing was run." << std::endl;
        return EXIT_USAGE;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return refuse_write(err);
        err << "gep-study: " << path_ << " is in use by another study; try again when it ends."
            << std::endl;
        return EXIT_BUSY;
    }
    return EXIT_COMPLETED;
}

int RunningStudyFile::start_new(const Experiment& study, int write_error, std::ostream& err) {
    if (write_error != 0) return refuse_write(err, write_error);
    if (!write_all(fd_, study_csv_preamble(study) + std::string(STUDY_CSV_HEADER)))
        return refuse_write(err);
    return EXIT_COMPLETED;
}

int RunningStudyFile::read_kept(const SeedRange& range, const Experiment& study, SeedSet& done,
                                StudyCounts& counts, std::int64_t& complete_bytes,
                                std::ostream& err) {
    std::ifstream in(path_, std::ios::binary);
    StudyCsvReader reader(in, true);
    SeedRuns seed_runs;
    std::uint32_t largest = 0;
    // Another experiment's file is never resumed: its rows would mix two experiments.
    const auto same_experiment = [&]() {
        const auto key = first_difference(reader.experiment(), study);
        if (key)
            err << "gep-study: " << path_ << " holds another experiment: its " << *key
                << " differs; the file is left as it is." << std::endl;
        return !key;
    };
    bool checked = false;
    while (reader.next(seed_runs)) {
        if (!checked) {
            checked = true;
            if (!same_experiment()) return EXIT_BAD_DATA;
        }
        if (done.contains(seed_runs.seed)) {
            err << "gep-study: " << path_ << ": experiment " << seed_runs.seed
                << " appears twice; the file is left as it is." << std::endl;
            return EXIT_BAD_DATA;
        }
        // The study's summary must be that of its whole file, so the file may hold no seed the
        // range leaves out.
        if (!range.contains(seed_runs.seed)) {
            err << "gep-study: " << path_ << " holds experiment " << seed_runs.seed
                << ", outside --seeds " << range.first << ':' << range.count
                << "; use the same --seeds or another --out file." << std::endl;
            return EXIT_USAGE;
        }
        done.add(seed_runs.seed);
        ++seed_count_;
        largest = std::max(largest, seed_runs.seed);
        counts.add_seed(solved_generations(seed_runs));
        ++done_in_range_;
    }
    if (!reader.error().empty()) {
        err << "gep-study: " << path_ << " line " << reader.error_line() << ": " << reader.error()
            << "; the file is left as it is." << std::endl;
        return EXIT_BAD_DATA;
    }
    if (!checked && !same_experiment()) return EXIT_BAD_DATA;
    // Every seed of the file lies in [range.first, largest] and none twice, so all of that
    // stretch is done exactly when the counts match; a gap would be filled out of seed order.
    if (seed_count_ > 0 && done_in_range_ != std::uint64_t{largest} - range.first + 1) {
        err << "gep-study: " << path_ << " already holds seeds up to " << largest << "; --seeds "
            << range.first << ':' << range.count
            << " would add smaller ones out of order; use another --out file and summarize both."
            << std::endl;
        return EXIT_USAGE;
    }
    complete_bytes = reader.complete_bytes();
    return EXIT_COMPLETED;
}

// A killed study leaves at most a torn last seed or line.
int RunningStudyFile::cut_torn_end(std::int64_t complete_bytes, std::int64_t size,
                                   std::ostream& err) {
    if (complete_bytes < size && ::ftruncate(fd_, static_cast<off_t>(complete_bytes)) != 0)
        return refuse_write(err);
    if (::lseek(fd_, 0, SEEK_END) < 0) return refuse_write(err);
    return EXIT_COMPLETED;
}

bool RunningStudyFile::close() {
    if (fd_ < 0) return true;
    // Some file systems say that the disk was full only here, or only at the close.
    const bool synced = ::fdatasync(fd_) == 0;
    const int error = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced) errno = error;
    return synced && closed;
}

bool RunningStudyFile::append(std::string_view rows) {
    if (!write_all(fd_, rows)) return false;
    ++seed_count_;
    return true;
}

int RunningStudyFile::refuse_write(std::ostream& err, int error) const {
    err << "gep-study: cannot write " << path_ << ": " << std::strerror(error) << std::endl;
    return EXIT_OUTPUT_LOST;
}

}  // namespace gep
