// What a run leaves behind, as the engine hands it to front-ends and studies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "genome/genome.hpp"

namespace gep {

// Stopped: the front-end asked to stop between generations; the experiment's results are
// incomplete and must not be kept.
enum class ExperimentOutcome { Completed, Declined, Stopped };

// What one run leaves behind, for an experiment of any shape.
struct RunResult {
    // The first generation whose best fitness was the maximum; empty when the run never got there.
    std::optional<std::int32_t> solved_at;
    // The highest record of the run.
    double best_fitness = 0.0;
    // The record at solved_at when solved, otherwise the run's last record of its highest
    // fitness (the last record, unless a restart dropped the best): the experiment's chromosome
    // length in symbols.
    std::string best_chromosome;
    bool operator==(const RunResult&) const = default;
};

// One RunResult per run, in run order.
using SeedResults = std::vector<RunResult>;

// Where an engine puts an experiment's results, run by run: cleared when the experiment starts,
// then each finished run appended. A list of them is one; a front-end that needs less (a count,
// the rows of a file) keeps only that, so nothing need grow with the number of runs.
template <typename S>
concept RunSink = requires(S& sink, const RunResult& result) {
    sink.clear();
    sink.push_back(result);
};

// A sink that keeps only the number of solved runs.
struct SolvedCount {
    std::int32_t solved = 0;
    void clear() { solved = 0; }
    void push_back(const RunResult& result) { solved += result.solved_at.has_value() ? 1 : 0; }
};

// The number of solved runs of an experiment.
std::int32_t count_solved(const SeedResults& results);

// A run's records folded in as they are written, so that memory does not grow with the number of
// generations: only the best, the first perfect one and the last are ever read.
class RunTally {
  public:
    explicit RunTally(double max_fitness) : max_fitness_(max_fitness) {}

    void start_run() {
        result_.solved_at.reset();
        result_.best_fitness = 0.0;
        last_.clear();
        best_is_last_ = true;
    }

    // The best chromosome of `generation`, generations coming in increasing order.
    void record(std::int32_t generation, double best_fitness, std::span<const char> chromosome) {
        if (best_fitness >= result_.best_fitness) {
            result_.best_fitness = best_fitness;
            best_is_last_ = true;
        } else if (best_is_last_) {
            // Only a restart that drops the best records less: the best is kept apart, once.
            best_ = last_;
            best_is_last_ = false;
        }
        // From a pointer and a length: the string reuses its storage, where an iterator pair
        // would build a temporary string for every record.
        last_.assign(chromosome.data(), chromosome.size());
        if (!result_.solved_at && best_fitness == max_fitness_) {
            result_.solved_at = generation;
            result_.best_chromosome = last_;
        }
    }

    // The last chromosome recorded in this run; empty before the first record.
    const std::string& last_chromosome() const { return last_; }

    RunResult result() const {
        RunResult result = result_;
        if (!result.solved_at) result.best_chromosome = best_is_last_ ? last_ : best_;
        return result;
    }

  private:
    double max_fitness_;
    RunResult result_;
    std::string last_;
    // The last record of the highest fitness, when a later record scored less.
    std::string best_;
    bool best_is_last_ = true;
};

}  // namespace gep
