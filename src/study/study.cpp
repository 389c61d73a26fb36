#include "study/study.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/command_line.hpp"
#include "app/engine.hpp"
#include "app/exit_status.hpp"
#include "study/external_tool.hpp"
#include "study/plot.hpp"
#include "study/seed_set.hpp"
#include "study/study_csv.hpp"

namespace gep {

std::optional<SeedRange> parse_seed_range(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> first = parse_seed(text.substr(0, colon));
    const std::optional<std::uint32_t> count = parse_seed(text.substr(colon + 1));
    if (!first || !count || *count == 0) return std::nullopt;
    if (*count - 1 > UINT32_MAX - *first) return std::nullopt;
    return SeedRange{*first, *count};
}

namespace {

bool in_range(const SeedRange& range, std::uint32_t seed) {
    return seed >= range.first && seed - range.first < range.count;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string duration_text(double seconds) {
    const long long total = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

// The output CSV, locked for as long as the study runs, with what it already held.
class StudyFile {
  public:
    ~StudyFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Opens, locks and checks the file; an exit status when the study cannot go on.
    std::optional<int> open(const std::string& path, const SeedRange& range, SeedSet& done,
                            StudyCounts& counts, std::ostream& err) {
        path_ = path;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return refuse_write(err);
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return refuse_write(err);
            err << "gep-study: " << path << " is in use by another study; try again when it ends."
                << std::endl;
            return EXIT_BUSY;
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0) return refuse_write(err);
        if (status.st_size == 0) {
            if (!write_all(fd_, STUDY_CSV_HEADER)) return refuse_write(err);
            return std::nullopt;
        }
        std::ifstream in(path, std::ios::binary);
        StudyCsvReader reader(in, true);
        ExperimentRows experiment;
        while (reader.next(experiment)) {
            if (done.contains(experiment.seed)) {
                err << "gep-study: " << path << ": experiment " << experiment.seed
                    << " appears twice; the file is left as it is." << std::endl;
                return EXIT_BAD_DATA;
            }
            done.add(experiment.seed);
            ++experiments_;
            if (!in_range(range, experiment.seed)) continue;
            counts.add_experiment(solved_generations(experiment));
            ++done_in_range_;
        }
        if (!reader.error().empty()) {
            err << "gep-study: " << path << " line " << reader.error_line() << ": "
                << reader.error() << "; the file is left as it is." << std::endl;
            return EXIT_BAD_DATA;
        }
        // A killed study leaves at most a torn last experiment or line: cut it away.
        if (reader.complete_bytes() < status.st_size &&
            ::ftruncate(fd_, static_cast<off_t>(reader.complete_bytes())) != 0)
            return refuse_write(err);
        if (::lseek(fd_, 0, SEEK_END) < 0) return refuse_write(err);
        return std::nullopt;
    }

    bool append(std::string_view rows) {
        if (!write_all(fd_, rows)) return false;
        ++experiments_;
        return true;
    }

    int refuse_write(std::ostream& err) const {
        err << "Unable to write to " << path_ << "." << std::endl;
        return EXIT_OUTPUT_LOST;
    }

    const std::string& path() const { return path_; }
    std::int64_t experiments() const { return experiments_; }
    std::uint32_t done_in_range() const { return done_in_range_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::int64_t experiments_ = 0;
    std::uint32_t done_in_range_ = 0;
};

struct Finished {
    std::uint32_t seed = 0;
    std::string rows;
    std::array<std::int32_t, RUN_COUNT> solved{};
};

// Hands out the seeds still to run, in order, to the workers, and gives their experiments back
// in that same order. Workers stay within a small window ahead of the writer, so memory does not
// grow with the range.
class Scheduler {
  public:
    Scheduler(const SeedRange& range, const SeedSet& done, std::size_t window)
        : range_(range), done_(done), window_(window) {}

    // The next seed and its place in the order; empty when there is none or the study stops.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> take() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return stopping_ || handed_out_ < delivered_ + window_; });
        if (stopping_) return std::nullopt;
        while (offset_ < range_.count && done_.contains(range_.first + offset_))
            ++offset_;
        if (offset_ >= range_.count) return std::nullopt;
        return std::pair{handed_out_++, range_.first + offset_++};
    }

    void finish(std::uint64_t place, Finished experiment) {
        {
            const std::lock_guard lock(mutex_);
            finished_.emplace(place, std::move(experiment));
        }
        ready_.notify_all();
    }

    // The next experiment in order, waiting at most `wait` for it.
    std::optional<Finished> next(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [this] { return finished_.count(delivered_) > 0; });
        const auto found = finished_.find(delivered_);
        if (found == finished_.end()) return std::nullopt;
        Finished experiment = std::move(found->second);
        finished_.erase(found);
        ++delivered_;
        lock.unlock();
        room_.notify_all();
        return experiment;
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
    }

  private:
    const SeedRange range_;
    const SeedSet& done_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable ready_;
    std::uint32_t offset_ = 0;
    std::uint64_t handed_out_ = 0;
    std::uint64_t delivered_ = 0;
    bool stopping_ = false;
    std::map<std::uint64_t, Finished> finished_;
};

void work(Scheduler& scheduler) {
    Engine engine;
    auto results = std::make_unique<ExperimentResults>();
    while (const auto task = scheduler.take()) {
        const auto [place, seed] = *task;
        engine.run(seed, *results);
        scheduler.finish(
            place, {seed, format_experiment_rows(seed, *results), solved_generations(*results)});
    }
}

class Progress {
  public:
    Progress(bool enabled, std::uint32_t total, std::ostream& err)
        : enabled_(enabled), total_(total), err_(err) {}

    void update(std::uint32_t done) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (done < total_ && now - shown_ < std::chrono::milliseconds(200)) return;
        shown_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
        err_ << "\r" << done << "/" << total_ << " experiments";
        if (rate > 0.0) {
            char text[64];
            std::snprintf(text, sizeof text, ", %.1f/s, %s left", rate,
                          duration_text((total_ - done) / rate).c_str());
            err_ << text;
        }
        err_ << "   " << std::flush;
    }

    void end() {
        if (enabled_) err_ << "\n" << std::flush;
    }

  private:
    bool enabled_;
    std::uint32_t total_;
    std::ostream& err_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

}  // namespace

int report_summary(const StudySummary& summary, const SummaryOutputs& outputs, std::ostream& out,
                   std::ostream& err) {
    write_summary_table(summary, out);
    int status = EXIT_COMPLETED;
    if (outputs.json_path) {
        std::ofstream json(*outputs.json_path, std::ios::binary | std::ios::trunc);
        json << summary_json(summary);
        json.close();
        if (!json) {
            err << "Unable to write to " << *outputs.json_path << "." << std::endl;
            status = EXIT_OUTPUT_LOST;
        }
    }
    if (!out.flush()) {
        err << "Unable to write to standard output." << std::endl;
        status = EXIT_OUTPUT_LOST;
    }
    if (outputs.plot_path) {
        std::array<std::optional<double>, GENERATION_COUNT> effort_curve{};
        for (std::int32_t i = 0; i < GENERATION_COUNT; ++i) {
            if (summary.effort_curve[i])
                effort_curve[i] = static_cast<double>(*summary.effort_curve[i]);
        }
        std::optional<EffortPoint> effort_point;
        if (summary.effort)
            effort_point =
                EffortPoint{*summary.effort_generation, static_cast<double>(*summary.effort)};
        const ToolResult drawn = render_effort_plot(summary.cumulative_success, effort_curve,
                                                    effort_point, *outputs.plot_path);
        if (const int tool_status =
                report_tool_result(drawn, "gnuplot", "gnuplot-nox", *outputs.plot_path, err))
            status = tool_status;
    }
    return status;
}

int run_study(const StudyOptions& options, std::ostream& out, std::ostream& err,
              const std::atomic<bool>& stop) {
    StudyCounts counts;
    SeedSet done;
    std::unique_ptr<StudyFile> file;
    if (options.csv_path) {
        file = std::make_unique<StudyFile>();
        if (const auto status = file->open(*options.csv_path, options.seeds, done, counts, err))
            return *status;
    }
    const std::uint32_t pending = options.seeds.count - (file ? file->done_in_range() : 0);
    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, std::max(pending, 1u)));
    Scheduler scheduler(options.seeds, done, 2 * static_cast<std::size_t>(jobs));
    std::vector<std::jthread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back([&scheduler] { work(scheduler); });

    Progress progress(options.progress, pending, err);
    std::optional<int> failed;
    std::uint32_t written = 0;
    while (written < pending && !stop) {
        std::optional<Finished> experiment = scheduler.next(std::chrono::milliseconds(100));
        if (!experiment) continue;
        if (file && !file->append(experiment->rows)) {
            failed = file->refuse_write(err);
            break;
        }
        counts.add_experiment(experiment->solved);
        ++written;
        progress.update(written);
    }
    scheduler.stop();
    for (auto& worker : workers)
        worker.join();
    progress.end();
    if (failed) return *failed;
    if (written < pending) {
        err << "gep-study: interrupted; ";
        if (file) {
            err << file->experiments() << " complete experiments are in " << file->path()
                << ", and the same command resumes the study." << std::endl;
        } else {
            err << "nothing was kept (no --out file)." << std::endl;
        }
        return EXIT_INTERRUPTED;
    }
    return report_summary(summarize_counts(counts), options.outputs, out, err);
}

}  // namespace gep
