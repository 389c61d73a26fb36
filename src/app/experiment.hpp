// The run loop and the generation cycle.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "app/report_file.hpp"
#include "app/solution_report.hpp"
#include "breeding/breeding.hpp"
#include "genome/decoding.hpp"
#include "genome/evaluation.hpp"
#include "genome/fast_evaluation.hpp"
#include "genome/fitness.hpp"
#include "genome/genome.hpp"
#include "genome/population.hpp"
#include "genome/random_source.hpp"

namespace gep {

inline constexpr int EXIT_COMPLETED = 0;
inline constexpr int EXIT_DECLINED = 1;
inline constexpr int EXIT_REPORT_LOST = 2;

struct GenerationRecord {
    double best_fitness = 0.0;
    std::array<char, CHROMOSOME_LENGTH> best_chromosome{};
};

using GenerationRecords = std::array<GenerationRecord, GENERATION_COUNT>;

// Everything one program start works on, allocated once and handed from stage to stage.
struct Experiment {
    Experiment(std::uint32_t seed, std::string name, std::istream& input, std::ostream& console)
        : random(seed), file_name(std::move(name)), report(file_name), in(input), out(console) {}

    RandomSource random;
    std::string file_name;
    ReportFile report;
    std::istream& in;
    std::ostream& out;
    bool solution_reported = false;

    Population population;
    GenerationRecords records;
    StatusFlags flags{};
    ChromosomeOutputTable outputs{};
    FitnessTable fitness{};
    RelativeFitnessTable relative_fitness{};
    PopulationStatistics statistics;
};

enum class RunOutcome { Finished, Declined };

// The 21 lines that describe the experiment.
void write_header(ReportFile& report);

// Chromosome 0 of both images becomes the best chromosome of the previous generation.
void restore_elite(std::int32_t generation, const GenerationRecords& records,
                   Population& population);

void record_generation(std::int32_t generation, const PopulationStatistics& statistics,
                       const SymbolImage& symbols, GenerationRecords& records);

void write_exclusion_notice(ReportFile& report);

// Decodes one chromosome's six genes, for the drawing of a solution.
ChromosomeGrids decode_chromosome(const SymbolImage& symbols, std::int32_t chromosome);

// The production evaluation: symbols straight to flags and linked outputs, through a gene cache.
class CachedEvaluator {
  public:
    CachedEvaluator() : cache_(std::make_unique<GeneCache>()) {}
    void operator()(std::int32_t, const Population& population, StatusFlags& flags,
                    ChromosomeOutputTable& outputs) {
        evaluate_population_cached(population.symbols, *cache_, flags, outputs);
    }

  private:
    std::unique_ptr<GeneCache> cache_;
};

// The literal evaluation: every gene decoded into its level grid and walked case by case.
class GridEvaluator {
  public:
    GridEvaluator() : state_(std::make_unique<State>()) {}
    void operator()(std::int32_t, const Population& population, StatusFlags& flags,
                    ChromosomeOutputTable& outputs) {
        decode_population(population.symbols, state_->grids, state_->values);
        evaluate_population(state_->grids, state_->values, state_->tables);
        flags = state_->tables.flags;
        outputs = state_->tables.chromosome_outputs;
    }

  private:
    struct State {
        PopulationGrids grids;
        PopulationValueGrids values;
        EvaluationTables tables;
    };
    std::unique_ptr<State> state_;
};

// One run: generations until the counter reaches GENERATION_COUNT, or until the user declines
// at the solution report. The evaluator receives the generation number and the population and
// fills the flags and linked outputs.
template <typename Evaluator>
RunOutcome run_generations(Experiment& experiment, Evaluator& evaluate) {
    Experiment& e = experiment;
    e.records = GenerationRecords{};
    std::int32_t generation = 0;
    while (generation < GENERATION_COUNT) {
        if (generation >= 1) restore_elite(generation, e.records, e.population);
        evaluate(generation, e.population, e.flags, e.outputs);
        compute_fitness(e.flags, e.outputs, e.fitness, e.statistics);
        if (e.statistics.best_fitness == MAX_FITNESS && !e.solution_reported) {
            e.solution_reported = true;
            const ChromosomeGrids grids =
                decode_chromosome(e.population.symbols, e.statistics.best_index);
            if (!report_solution(grids, e.report, e.in, e.out)) return RunOutcome::Declined;
        }
        compute_population_statistics(e.fitness, e.relative_fitness, e.statistics);
        if (e.statistics.average_fitness > 0.0) {
            record_generation(generation, e.statistics, e.population.symbols, e.records);
            breed_next_generation(e.population, e.fitness, e.statistics, e.random);
            ++generation;
        } else if (generation > 0) {
            write_exclusion_notice(e.report);
            generation = GENERATION_COUNT;
        } else {
            create_population(e.file_name, e.random, e.population, e.out);
        }
    }
    return RunOutcome::Finished;
}

bool run_succeeded(const GenerationRecords& records);

// A whole program start: prompt, header, 100 runs, success rate. Returns the exit status.
template <typename Evaluator>
int run_experiment_with(std::uint32_t seed, std::istream& in, std::ostream& out, std::ostream& err,
                        Evaluator& evaluate) {
    out << "Enter file name: " << std::flush;
    std::string name;
    in >> name;
    auto experiment = std::make_unique<Experiment>(seed, name, in, out);
    Experiment& e = *experiment;
    if (!e.report.opened()) write_open_failure(out, e.file_name);
    write_header(e.report);

    std::int32_t successes = 0;
    int status = EXIT_COMPLETED;
    for (std::int32_t run = 0; run < RUN_COUNT; ++run) {
        out << "Run N: " << run << std::endl;
        e.population = Population{};
        create_population(e.file_name, e.random, e.population, out);
        if (run_generations(e, evaluate) == RunOutcome::Declined) {
            status = EXIT_DECLINED;
            break;
        }
        if (run_succeeded(e.records)) ++successes;
    }
    if (status == EXIT_COMPLETED) {
        e.report.stream() << "Success rate: " << successes * 0.01;
        e.report.end_line();
    }
    if (e.report.close_and_check()) {
        err << "Unable to write to " << e.file_name << "." << std::endl;
        if (status == EXIT_COMPLETED) status = EXIT_REPORT_LOST;
    }
    return status;
}

int run_experiment(std::uint32_t seed, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace gep
