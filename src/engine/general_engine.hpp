// The run loop for an experiment of any shape: the classic loop, generation by generation, with
// the experiment's settings read once. Front-ends take part at the same four moments as in the
// classic engine; `first_solution` receives the symbol image as a span.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "breeding/general_breeding.hpp"
#include "engine/optional_moments.hpp"
#include "engine/run_result.hpp"
#include "evaluation/general_evaluation.hpp"
#include "experiment/experiment.hpp"
#include "genome/general_population.hpp"
#include "random/random_source.hpp"

namespace gep {

class GeneralEngine {
  public:
    // `remember` false evaluates every gene literally each time: the reference to test against.
    explicit GeneralEngine(const Experiment& experiment, bool remember = true);
    // The evaluator refers to the engine's own copy of the experiment.
    GeneralEngine(const GeneralEngine&) = delete;
    GeneralEngine& operator=(const GeneralEngine&) = delete;

    const Experiment& experiment() const { return experiment_; }

    // One experiment for `seed`: R runs into `results`. After Declined or Stopped, only the runs
    // before the current one hold results.
    template <typename F, RunSink S>
    ExperimentOutcome run(std::uint32_t seed, F& frontend, S& results);

  private:
    template <typename F>
    void create(F& frontend);
    template <typename F>
    ExperimentOutcome run_generations(F& frontend);

    GeneralPopulation& current() { return populations_[current_]; }

    const Experiment experiment_;
    const std::string symbols_ = experiment_.symbols();
    GeneralEvaluator evaluate_;
    GeneralBreeder breed_;
    RandomSource random_{0};
    bool solution_reported_ = false;
    GeneralPopulation populations_[2];
    std::size_t current_ = 0;
    RunTally tally_{static_cast<double>(experiment_.max_fitness())};
    std::vector<char> flags_;
    std::vector<double> outputs_;
    std::vector<std::int32_t> fitness_;
    std::vector<double> relative_;
    GeneralStatistics statistics_;
};

template <typename F>
void GeneralEngine::create(F& frontend) {
    frontend.creating_population();
    create_general_population(experiment_, random_, current());
}

template <typename F>
ExperimentOutcome GeneralEngine::run_generations(F& frontend) {
    const std::int32_t length = experiment_.chromosome_length();
    tally_.start_run();
    std::int32_t generation = 0;
    while (generation < experiment_.generations) {
        if (stop_requested(frontend)) return ExperimentOutcome::Stopped;
        GeneralPopulation& population = current();
        if (generation >= 1) {
            // The elite: chromosome 0 becomes the previous generation's best, in both images.
            const std::string& best = tally_.last_chromosome();
            std::copy(best.begin(), best.end(), population.symbols.begin());
            std::fill_n(population.known.begin(), experiment_.genes, -1);
            for (std::int32_t p = 0; p < length; ++p) {
                const auto found = symbols_.find(best[p]);
                if (found != std::string::npos)
                    population.codes[p] = static_cast<std::int32_t>(found) + 1;
            }
        }
        evaluate_(population.codes, population.known, flags_, outputs_);
        compute_general_fitness(experiment_, flags_, outputs_, fitness_, relative_, statistics_);
        if (statistics_.best_fitness == experiment_.max_fitness() && !solution_reported_) {
            solution_reported_ = true;
            translate_general_codes(experiment_, population.codes, population.symbols);
            if (!frontend.first_solution(std::span<const char>(population.symbols),
                                         statistics_.best_index))
                return ExperimentOutcome::Declined;
        }
        if (statistics_.average_fitness > 0.0) {
            const std::int64_t start = std::int64_t{statistics_.best_index} * length;
            const auto row = std::span<char>(population.symbols).subspan(start, length);
            translate_general_codes(
                experiment_, std::span<const std::int32_t>(population.codes).subspan(start, length),
                row);
            tally_.record(generation, statistics_.best_fitness, row);
            notify_generation_recorded(frontend, generation, statistics_.best_fitness,
                                       statistics_.average_fitness);
            const std::size_t next = 1 - current_;
            {
                // One stream of generator blocks for the generation's breeding: the same draws.
                StreamSource stream(random_);
                breed_.breed(population.codes, population.known, fitness_, statistics_,
                             populations_[next].codes, populations_[next].known, stream);
            }
            current_ = next;
            ++generation;
        } else if (generation > 0) {
            frontend.run_abandoned();
            generation = experiment_.generations;
        } else {
            create(frontend);
        }
    }
    return ExperimentOutcome::Completed;
}

template <typename F, RunSink S>
ExperimentOutcome GeneralEngine::run(std::uint32_t seed, F& frontend, S& results) {
    random_ = RandomSource(seed);
    solution_reported_ = false;
    results.clear();
    for (std::int32_t run = 0; run < experiment_.runs; ++run) {
        frontend.run_started(run);
        for (auto& population : populations_) {
            population.codes.assign(static_cast<std::size_t>(experiment_.image_length()), 0);
            population.symbols.assign(population.codes.size(), '\0');
            population.known.assign(static_cast<std::size_t>(experiment_.population) *
                                        static_cast<std::size_t>(experiment_.genes),
                                    -1);
        }
        create(frontend);
        const ExperimentOutcome outcome = run_generations(frontend);
        if (outcome != ExperimentOutcome::Completed) return outcome;
        results.push_back(tally_.result());
    }
    return ExperimentOutcome::Completed;
}

}  // namespace gep
