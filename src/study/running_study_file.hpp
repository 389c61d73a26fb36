// The CSV of a study while it runs: locked, its complete seeds kept, a torn end cut, new seeds'
// runs appended whole. (Reading finished studies' files back is study_files.hpp.)
#pragma once

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"
#include "study/seed_set.hpp"
#include "study/study_counts.hpp"
#include "study/study_range.hpp"

namespace gep {

class RunningStudyFile {
  public:
    RunningStudyFile() = default;
    RunningStudyFile(const RunningStudyFile&) = delete;
    RunningStudyFile& operator=(const RunningStudyFile&) = delete;
    ~RunningStudyFile();

    // Opens, locks and checks the file. Its seeds go into `done` and `counts`; a file
    // holding a seed outside `range`, or seeds above one still to run, is refused (EXIT_USAGE),
    // so that the study's summary is always that of its file. EXIT_COMPLETED when the study can go
    // on; otherwise the status to end with, after one line on `err`, and the file is left as it
    // was. A new file gets the experiment's lines and the header; an existing one must hold the
    // same experiment (EXIT_BAD_DATA otherwise).
    int open(const std::string& path, const SeedRange& range, const Experiment& study,
             SeedSet& done, StudyCounts& counts, std::ostream& err);

    // One seed's rows, all of its runs; false when the write failed.
    bool append(std::string_view rows);

    // Makes sure the rows reached the disk and closes the file (which unlocks it); false, with
    // errno set, when either says that they did not.
    bool close();

    // One line on `err` about a failed write, for the reason `error` (errno when not given); the
    // status to end with.
    int refuse_write(std::ostream& err, int error = errno) const;

    const std::string& path() const { return path_; }
    std::int64_t seed_count() const { return seed_count_; }
    std::uint32_t done_in_range() const { return done_in_range_; }

  private:
    // The steps of `open`, each returning EXIT_COMPLETED or the status to end with. `write_error`
    // is why the file could be opened only for reading (0 when it can be written).
    int open_locked(int& write_error, std::ostream& err);
    int start_new(const Experiment& study, int write_error, std::ostream& err);
    // The file's complete seeds into `done` and `counts`; how many bytes they span.
    int read_kept(const SeedRange& range, const Experiment& study, SeedSet& done,
                  StudyCounts& counts, std::int64_t& complete_bytes, std::ostream& err);
    int cut_torn_end(std::int64_t complete_bytes, std::int64_t size, std::ostream& err);

    std::string path_;
    int fd_ = -1;
    std::int64_t seed_count_ = 0;
    std::uint32_t done_in_range_ = 0;
};

}  // namespace gep
