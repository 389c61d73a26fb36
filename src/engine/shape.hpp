// The one shape the run loop runs, written once over either form of sizes: an experiment's state
// and the steps every form shares (the random source, the two images by turns, the elite, the
// run's tally). What differs between forms, its evaluator, fitness and breeding, comes from the
// shape's parts, chosen once per run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/elite.hpp"
#include "engine/run_result.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/fitness.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"
#include "random/random_source.hpp"

namespace gep {

// Everything one experiment works on, allocated once and reused by every experiment a worker
// runs, since a study runs thousands one after another: arrays for the fixed sizes, lists of the
// plan's lengths for the run-time ones.
//
// Within a run only the codes are bred; the symbol image is brought in step where it is read:
// the best chromosome's row for its record, the whole image for the first solution. Evaluators
// read the codes.
template <class Sizes>
struct EngineState {
    template <typename Fixed, typename T>
    using Storage = std::conditional_t<Sizes::FIXED, Fixed, std::vector<T>>;

    RandomSource random{0};
    bool solution_reported = false;
    // The current generation and the next, by turns: breeding reads one image and writes the
    // other, so nothing is copied back.
    std::array<PopulationOf<Sizes>, 2> populations;
    std::int32_t current = 0;
    PopulationOf<Sizes>& population() { return populations[static_cast<std::size_t>(current)]; }
    const PopulationOf<Sizes>& population() const {
        return populations[static_cast<std::size_t>(current)];
    }
    // The run's records as they come; the last one's symbols are the tally's.
    RunTally tally{MAX_FITNESS};
    // The last record's chromosome, which the next generation's elite is restored from.
    Elite<Sizes> elite;
    // Records written in the current run: generations 0 .. recorded - 1.
    std::int32_t recorded = 0;
    Storage<StatusFlags, char> flags{};
    // Chromosome by chromosome, one output per case.
    Storage<ChromosomeOutputTable, double> outputs{};
    Storage<FitnessTable, std::int32_t> fitness{};
    Storage<RelativeFitnessTable, double> relative_fitness{};
    PopulationStatistics statistics;
};

// What a form supplies to the shape, besides its sizes:
//   run_count(), generation_count(), max_fitness()
//   clear_populations(state)       empty images for a new run
//   create_population(state)       a new random population in the current image
//   evaluate(generation, state)    flags and linked outputs of the current population
//   compute_fitness(state)         fitness, best fitness and best index
//   compute_statistics(state)      the average and what selection needs
//   translate(population)          the whole symbol image brought in step; returns it
//   translate_row(population, c)   chromosome c's row of it
//   breed(state, children)         the current population's children
// and may supply stop_when_solved(), restart_after() and restart_keeps_best().
template <class Sizes, class Parts>
class Shape {
  public:
    Shape(const Sizes& sizes, EngineState<Sizes>& state, Parts& parts)
        : sizes_(sizes), e_(state), parts_(parts) {}

    std::int32_t run_count() const { return parts_.run_count(); }
    std::int32_t generation_count() const { return parts_.generation_count(); }
    std::int32_t max_fitness() const { return parts_.max_fitness(); }
    bool stop_when_solved() const {
        if constexpr (requires { parts_.stop_when_solved(); })
            return parts_.stop_when_solved();
        else
            return false;
    }

    std::int32_t restart_after() const {
        if constexpr (requires { parts_.restart_after(); })
            return parts_.restart_after();
        else
            return 0;
    }
    bool restart_keeps_best() const {
        if constexpr (requires { parts_.restart_keeps_best(); })
            return parts_.restart_keeps_best();
        else
            return true;
    }

    void start_experiment(std::uint32_t seed) {
        e_.random = RandomSource(seed);
        e_.solution_reported = false;
    }
    void clear_populations() { parts_.clear_populations(e_); }
    void create_population() { parts_.create_population(e_); }
    void start_run() {
        e_.tally.start_run();
        e_.recorded = 0;
    }
    void restore_elite() {
        PopulationOf<Sizes>& population = e_.population();
        gep::restore_elite(sizes_, e_.elite, e_.tally, population.codes.data(),
                           population.symbols.data(), population.known.data());
    }
    void evaluate(std::int32_t generation) { parts_.evaluate(generation, e_); }
    void compute_fitness() { parts_.compute_fitness(e_); }
    std::int32_t best_fitness() const { return e_.statistics.best_fitness; }
    std::int32_t best_index() const { return e_.statistics.best_index; }
    bool& solution_reported() { return e_.solution_reported; }
    std::span<const char> solution_image() { return parts_.translate(e_.population()); }
    void compute_statistics() { parts_.compute_statistics(e_); }
    double average_fitness() const { return e_.statistics.average_fitness; }
    void record(std::int32_t generation) {
        PopulationOf<Sizes>& population = e_.population();
        record_best(
            sizes_, generation, e_.statistics, population.codes.data(), population.symbols.data(),
            population.known.data(),
            [this, &population](std::int32_t c) { parts_.translate_row(population, c); }, e_.elite,
            e_.tally);
        e_.recorded = generation + 1;
    }
    void breed() {
        const std::int32_t next = 1 - e_.current;
        parts_.breed(e_, e_.populations[static_cast<std::size_t>(next)]);
        e_.current = next;
    }
    RunResult result() const { return e_.tally.result(); }

    // The population the next step works on, for tests that look between steps.
    const PopulationOf<Sizes>& population() const { return e_.population(); }

  private:
    // The fixed sizes are all constants; the run-time ones belong to the caller.
    std::conditional_t<Sizes::FIXED, Sizes, const Sizes&> sizes_;
    EngineState<Sizes>& e_;
    Parts& parts_;
};

}  // namespace gep
