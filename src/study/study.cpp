#include "study/study.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/experiment_runner.hpp"
#include "study/progress.hpp"
#include "study/running_study_file.hpp"
#include "study/scheduler.hpp"
#include "study/seed_set.hpp"
#include "study/study_csv.hpp"
#include "system/decimal.hpp"
#include "system/exit_status.hpp"
#include "system/output_file.hpp"

namespace gep {

std::optional<SeedRange> parse_seed_range(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> first = parse_decimal_u32(text.substr(0, colon));
    const std::optional<std::uint32_t> count = parse_decimal_u32(text.substr(colon + 1));
    if (!first || !count || *count == 0) return std::nullopt;
    if (*count - 1 > UINT32_MAX - *first) return std::nullopt;
    return SeedRange{*first, *count};
}

namespace {

// A worker's part in its seeds' runs: it stops them between generations when the study is
// told to stop, and writes a row of the dynamics file for every recorded generation when asked.
class StudyFrontend : public HeadlessFrontend {
  public:
    StudyFrontend(bool dynamics, const std::atomic<bool>& stop)
        : dynamics_(dynamics), stop_(stop) {}
    void start(std::uint32_t seed) {
        seed_ = seed;
        rows_.clear();
    }
    void run_started(std::int32_t run) { run_ = run; }
    bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }
    void generation_recorded(std::int32_t generation, std::int32_t best, double average) {
        if (!dynamics_) return;
        // Shortest text that reads back as the same double: the average as the engine had it.
        std::array<char, 32> number{};
        const auto end = std::to_chars(number.data(), number.data() + number.size(), average).ptr;
        rows_ += std::to_string(seed_) + ',' + std::to_string(run_) + ',' +
                 std::to_string(generation) + ',' + std::to_string(best) + ',';
        rows_.append(number.data(), end);
        rows_ += '\n';
    }
    std::string take_rows() { return std::move(rows_); }

  private:
    bool dynamics_;
    const std::atomic<bool>& stop_;
    std::uint32_t seed_ = 0;
    std::int32_t run_ = 0;
    std::string rows_;
};

// A stopped seed's runs are dropped: they were never finished, so a resumed study runs them again.
// Memory that runs out in a worker ends the study as a stop does, told apart by `exhausted`: an
// exception leaving a thread would end the program with no word and no file closed.
void work(Scheduler& scheduler, const Experiment& experiment, bool dynamics,
          const std::atomic<bool>& stop, std::atomic<bool>& exhausted) {
    try {
        ExperimentRunner runner(experiment);
        StudyFrontend frontend(dynamics, stop);
        StudyRowSink rows;
        while (const auto task = scheduler.take()) {
            const auto [place, seed] = *task;
            frontend.start(seed);
            rows.start(seed);
            if (runner.run(seed, frontend, rows) != ExperimentOutcome::Completed) return;
            scheduler.finish(place,
                             {seed, rows.take_rows(), rows.take_solved(), frontend.take_rows()});
        }
    } catch (const std::bad_alloc&) {
        exhausted.store(true);
    }
}

}  // namespace

StudyOutcome run_study(const StudyOptions& options, std::ostream& err,
                       const std::atomic<bool>& stop) {
    StudyOutcome outcome;
    // A seed's dynamics are held until its runs are whole, so that the file stays whole too.
    const std::int64_t dynamics_rows =
        std::int64_t{options.experiment.runs} * options.experiment.generations;
    if (options.dynamics_path && dynamics_rows > MAX_DYNAMICS_ROWS) {
        err << "gep-study: --dynamics: an experiment of " << options.experiment.runs
            << " runs of up to " << options.experiment.generations << " generations has up to "
            << dynamics_rows << " rows, held in memory until it is whole; at most "
            << MAX_DYNAMICS_ROWS << " are served" << std::endl;
        outcome.status = EXIT_USAGE;
        return outcome;
    }
    outcome.counts = StudyCounts(options.experiment.runs, options.experiment.generations);
    SeedSet done;
    std::unique_ptr<RunningStudyFile> file;
    if (options.csv_path) {
        file = std::make_unique<RunningStudyFile>();
        outcome.status = file->open(*options.csv_path, options.seeds, options.experiment, done,
                                    outcome.counts, err);
        if (outcome.status != EXIT_COMPLETED) return outcome;
    }
    std::unique_ptr<ReplacementFile> dynamics;
    if (options.dynamics_path) {
        dynamics = std::make_unique<ReplacementFile>(*options.dynamics_path);
        if (!dynamics->open() || !dynamics->write(DYNAMICS_CSV_HEADER)) {
            err << "gep-study: " << dynamics->error() << std::endl;
            outcome.status = EXIT_OUTPUT_LOST;
            return outcome;
        }
    }
    const std::uint32_t already = file ? file->done_in_range() : 0;
    // The dynamics of the seeds already in the file are known only by running them again.
    const SeedSet none;
    const SeedSet& skipped = dynamics ? none : done;
    const std::uint32_t pending = options.seeds.count - (dynamics ? 0 : already);
    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, std::max(pending, 1u)));
    Scheduler scheduler(options.seeds, skipped, 2 * static_cast<std::size_t>(jobs));
    std::vector<std::jthread> workers;
    const bool with_dynamics = dynamics != nullptr;
    std::atomic<bool> exhausted{false};
    for (unsigned j = 0; j < jobs; ++j) {
        try {
            workers.emplace_back([&scheduler, &options, with_dynamics, &stop, &exhausted] {
                work(scheduler, options.experiment, with_dynamics, stop, exhausted);
            });
        } catch (const std::system_error&) {
            // No room for another thread (its stack is address space too): the workers made do
            // the work, and with none the study ends as one out of memory.
            if (workers.empty()) exhausted.store(true);
            break;
        }
    }

    Progress progress(options.progress, options.seeds.count, options.seeds.count - pending, err);
    bool failed = false;
    std::uint32_t written = 0;
    while (written < pending && !stop && !exhausted) {
        std::optional<Finished> finished = scheduler.next(std::chrono::milliseconds(100));
        if (!finished) continue;
        if (dynamics && !dynamics->write(finished->dynamics)) {
            err << "gep-study: " << dynamics->error() << std::endl;
            outcome.status = EXIT_OUTPUT_LOST;
            failed = true;
            break;
        }
        const bool new_seed = !done.contains(finished->seed);
        if (new_seed && file && !file->append(finished->rows)) {
            outcome.status = file->refuse_write(err);
            failed = true;
            break;
        }
        if (new_seed) outcome.counts.add_seed(finished->solved);
        ++written;
        progress.update(options.seeds.count - pending + written);
    }
    scheduler.stop();
    for (auto& worker : workers)
        worker.join();
    progress.end();
    if (failed) return outcome;
    if (file && !file->close()) {
        outcome.status = file->refuse_write(err);
        return outcome;
    }
    if (written == pending && dynamics && !dynamics->commit()) {
        err << "gep-study: " << dynamics->error() << std::endl;
        outcome.status = EXIT_OUTPUT_LOST;
        return outcome;
    }
    if (written < pending && exhausted) {
        err << "gep-study: out of memory while running the experiment; ";
        if (file)
            err << file->seed_count() << " complete experiments are in " << file->path() << "."
                << std::endl;
        else
            err << "nothing was kept (no --out file)." << std::endl;
        outcome.status = EXIT_BAD_DATA;
        return outcome;
    }
    if (written < pending) {
        err << "gep-study: interrupted; ";
        if (file) {
            err << file->seed_count() << " complete experiments are in " << file->path()
                << ", and the same command resumes the study." << std::endl;
        } else {
            err << "nothing was kept (no --out file)." << std::endl;
        }
        outcome.status = EXIT_INTERRUPTED;
    }
    return outcome;
}

}  // namespace gep
