#include "study/study.hpp"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/general_engine.hpp"
#include "study/progress.hpp"
#include "study/scheduler.hpp"
#include "study/seed_set.hpp"
#include "study/study_csv.hpp"
#include "study/study_file.hpp"
#include "system/decimal.hpp"
#include "system/exit_status.hpp"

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

// The classic experiment runs on its own engine; any other on the general one.
void work(Scheduler& scheduler, const Experiment& experiment) {
    if (experiment == CLASSIC_EXPERIMENT) {
        Engine engine;
        auto results = std::make_unique<ExperimentResults>();
        while (const auto task = scheduler.take()) {
            const auto [place, seed] = *task;
            engine.run(seed, *results);
            scheduler.finish(place, {seed, format_experiment_rows(seed, *results),
                                     solved_generations(*results)});
        }
        return;
    }
    const auto engine = std::make_unique<GeneralEngine>(experiment);
    std::vector<GeneralRunResult> results;
    HeadlessFrontend headless;
    while (const auto task = scheduler.take()) {
        const auto [place, seed] = *task;
        engine->run(seed, headless, results);
        scheduler.finish(
            place, {seed, format_experiment_rows(seed, results), solved_generations(results)});
    }
}

}  // namespace

StudyOutcome run_study(const StudyOptions& options, std::ostream& err,
                       const std::atomic<bool>& stop) {
    StudyOutcome outcome;
    outcome.counts = StudyCounts(options.experiment.runs, options.experiment.generations);
    SeedSet done;
    std::unique_ptr<StudyFile> file;
    if (options.csv_path) {
        file = std::make_unique<StudyFile>();
        outcome.status = file->open(*options.csv_path, options.seeds, options.experiment, done,
                                    outcome.counts, err);
        if (outcome.status != EXIT_COMPLETED) return outcome;
    }
    const std::uint32_t already = file ? file->done_in_range() : 0;
    const std::uint32_t pending = options.seeds.count - already;
    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, std::max(pending, 1u)));
    Scheduler scheduler(options.seeds, done, 2 * static_cast<std::size_t>(jobs));
    std::vector<std::jthread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back([&scheduler, &options] { work(scheduler, options.experiment); });

    Progress progress(options.progress, options.seeds.count, already, err);
    bool failed = false;
    std::uint32_t written = 0;
    while (written < pending && !stop) {
        std::optional<Finished> experiment = scheduler.next(std::chrono::milliseconds(100));
        if (!experiment) continue;
        if (file && !file->append(experiment->rows)) {
            outcome.status = file->refuse_write(err);
            failed = true;
            break;
        }
        outcome.counts.add_experiment(experiment->solved);
        ++written;
        progress.update(already + written);
    }
    scheduler.stop();
    for (auto& worker : workers)
        worker.join();
    progress.end();
    if (failed) return outcome;
    if (written < pending) {
        err << "gep-study: interrupted; ";
        if (file) {
            err << file->experiments() << " complete experiments are in " << file->path()
                << ", and the same command resumes the study." << std::endl;
        } else {
            err << "nothing was kept (no --out file)." << std::endl;
        }
        outcome.status = EXIT_INTERRUPTED;
    }
    return outcome;
}

}  // namespace gep
