// Benchmarks: the whole experiment and the stages it spends its time in.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "breeding_support.hpp"
#include "console/console_frontend.hpp"
#include "engine/engine.hpp"
#include "evaluation/grid_evaluator.hpp"

namespace gep {
namespace {

constexpr std::uint32_t SEED = 12345;

std::string temporary_report() {
    return (std::filesystem::temp_directory_path() /
            ("gep-bench-" + std::to_string(getpid()) + ".txt"))
        .string();
}

// One program start, answer y: 100 runs, console to memory, report to a temporary file.
template <typename Evaluator>
void whole_experiment(benchmark::State& state) {
    const std::string name = temporary_report();
    for (auto _ : state) {
        Evaluator evaluate;
        std::istringstream in(name + " y\n");
        std::ostringstream out, err;
        benchmark::DoNotOptimize(run_console_experiment_with(SEED, in, out, err, evaluate));
        std::filesystem::remove(name);
    }
}

void BM_WholeExperiment(benchmark::State& state) {
    whole_experiment<TableEvaluator>(state);
}
BENCHMARK(BM_WholeExperiment)->Unit(benchmark::kMillisecond);

// The same experiment through the headless engine, as a study's worker runs it: one engine
// reused, no console, no report file.
void BM_EngineExperiment(benchmark::State& state) {
    FixedEngine engine;
    auto results = std::make_unique<SeedResults>();
    for (auto _ : state) {
        engine.run(SEED, *results);
        benchmark::DoNotOptimize(results->data());
    }
}
BENCHMARK(BM_EngineExperiment)->Unit(benchmark::kMillisecond);

// The same experiment with every gene decoded into its grid and walked case by case, every
// generation: the straightforward program's evaluation, for comparison.
void BM_WholeExperimentGridWalk(benchmark::State& state) {
    whole_experiment<GridEvaluator>(state);
}
BENCHMARK(BM_WholeExperimentGridWalk)->Unit(benchmark::kMillisecond)->Iterations(2);

// Populations as a run meets them: 30 bred generations after a random start.
struct BredPopulation {
    RandomSource random{SEED};
    std::unique_ptr<Population> population = std::make_unique<Population>();
    FitnessTable fitness{};
    RelativeFitnessTable relative{};
    PopulationStatistics statistics;
    TableEvaluator evaluate;

    BredPopulation() {
        std::ostringstream console;
        create_population(random, *population);
        for (int g = 0; g < 30; ++g) {
            score();
            breed_in_place(*population, fitness, statistics, random);
        }
        score();
    }

    void score() {
        StatusFlags flags;
        ChromosomeOutputTable outputs;
        evaluate(0, *population, flags, outputs);
        compute_fitness(flags, outputs, fitness, statistics);
        compute_population_statistics(fitness, relative, statistics);
    }
};

template <typename Evaluator>
void evaluate_generation(benchmark::State& state) {
    BredPopulation bred;
    Evaluator evaluate;
    StatusFlags flags;
    auto outputs = std::make_unique<ChromosomeOutputTable>();
    FitnessTable fitness;
    PopulationStatistics statistics;
    for (auto _ : state) {
        // Every gene looked up, as in a generation after creation.
        bred.population->known = NOTHING_KNOWN;
        evaluate(0, *bred.population, flags, *outputs);
        compute_fitness(flags, *outputs, fitness, statistics);
        benchmark::DoNotOptimize(statistics);
    }
}

// Evaluate and score one generation.
void BM_EvaluateGenerationTable(benchmark::State& state) {
    evaluate_generation<TableEvaluator>(state);
}
BENCHMARK(BM_EvaluateGenerationTable)->Unit(benchmark::kMicrosecond);

void BM_EvaluateGenerationGridWalk(benchmark::State& state) {
    evaluate_generation<GridEvaluator>(state);
}
BENCHMARK(BM_EvaluateGenerationGridWalk)->Unit(benchmark::kMicrosecond);

// Whole experiments of other shapes through the run-time engine, with its remembered genes and
// with every gene walked literally (the straightforward reference), for the same seed.
Experiment square_root_experiment() {
    Experiment e;
    e.genes = 3;
    e.head = 5;
    e.functions = "+-*/Q";
    e.cases = {{0.25, 0.75}, {1, 2},  {2.25, 3.75},   {4, 6},
               {6.25, 8.75}, {9, 12}, {12.25, 15.75}, {16, 20}};
    return e;
}

Experiment larger_experiment() {
    Experiment e;
    e.population = 360;
    e.genes = 7;
    e.head = 6;
    e.ris_count = e.is_count = e.gene_transposition_count = 36;
    e.mutation_points = 728;
    e.one_point_pairs = 18;
    e.gene_recombination_pairs = 126;
    return e;
}

// The published operator study's largest setting: population 500, 7 genes of head 6 (91
// positions a chromosome), relative error with a selection range of 20, RIS alone on every
// chromosome.
Experiment operator_study_experiment() {
    Experiment e;
    e.population = 500;
    e.genes = 7;
    e.head = 6;
    e.functions = "+-*/";
    e.error = "relative";
    e.selection_range = 20;
    e.ris_count = 500;
    e.is_count = e.gene_transposition_count = e.mutation_points = 0;
    e.one_point_pairs = e.gene_recombination_pairs = 0;
    return e;
}

// Every function of the library over a head of 6: 12^6 heads, too many for a table, so genes
// are remembered in a map.
Experiment every_function_experiment() {
    Experiment e;
    e.head = 6;
    e.functions = "QFTEL*/%P+-";
    return e;
}

// Other sizes in the four arithmetic functions: 5^10 heads of 10, remembered in the map of packed
// heads, and most genes met for the first time.
Experiment other_sizes_experiment() {
    Experiment e;
    e.population = 100;
    e.head = 10;
    e.genes = 4;
    e.functions = "+-*/";
    return e;
}

// Heads of 17 codes: too many for the table and too long to be packed in a word.
Experiment long_head_experiment() {
    Experiment e;
    e.head = 17;
    return e;
}

// A new engine each time: what it remembers of genes would otherwise carry over from one
// experiment to the next and make the later ones cheaper than a first.
void run_time_experiment(benchmark::State& state, const Experiment& experiment, bool remember) {
    HeadlessFrontend headless;
    SeedResults results;
    for (auto _ : state) {
        const auto engine = std::make_unique<RunTimeEngine>(experiment, remember);
        engine->run(SEED, headless, results);
    }
}
BENCHMARK_CAPTURE(run_time_experiment, square_root, square_root_experiment(), true)
    ->Name("BM_RunTimeSquareRoot")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_time_experiment, square_root_literal, square_root_experiment(), false)
    ->Name("BM_RunTimeSquareRootLiteral")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(run_time_experiment, classic, Experiment{}, true)
    ->Name("BM_RunTimeClassic")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_time_experiment, classic_literal, Experiment{}, false)
    ->Name("BM_RunTimeClassicLiteral")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(run_time_experiment, every_function, every_function_experiment(), true)
    ->Name("BM_RunTimeEveryFunction")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_time_experiment, every_function_literal, every_function_experiment(), false)
    ->Name("BM_RunTimeEveryFunctionLiteral")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(run_time_experiment, long_head, long_head_experiment(), true)
    ->Name("BM_RunTimeLongHead")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_time_experiment, long_head_literal, long_head_experiment(), false)
    ->Name("BM_RunTimeLongHeadLiteral")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(run_time_experiment, other_sizes, other_sizes_experiment(), true)
    ->Name("BM_RunTimeOtherSizes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_time_experiment, larger, larger_experiment(), true)
    ->Name("BM_RunTimeLarger")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(run_time_experiment, operator_study, operator_study_experiment(), true)
    ->Name("BM_RunTimeOperatorStudy")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(run_time_experiment, operator_study_literal, operator_study_experiment(), false)
    ->Name("BM_RunTimeOperatorStudyLiteral")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One gene decoded and walked, as the table is built.
void BM_EvaluateGeneByGrid(benchmark::State& state) {
    const std::string gene = "+*/-*+aaaaaaaaa";
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluate_gene_by_grid(GeneSymbols(gene.data(), GENE_LENGTH)));
}
BENCHMARK(BM_EvaluateGeneByGrid);

// New genes as a run meets them: every distinct gene of 30 bred generations, in turn, so that
// their symbols are as unpredictable as in a run.
void BM_EvaluateBredGenes(benchmark::State& state) {
    RandomSource random(SEED);
    auto population = std::make_unique<Population>();
    create_population(random, *population);
    TableEvaluator evaluate;
    std::set<std::string> distinct;
    for (int g = 0; g < 30; ++g) {
        for (std::int32_t p = 0; p < IMAGE_LENGTH; p += GENE_LENGTH)
            distinct.emplace(population->symbols.data() + p, GENE_LENGTH);
        StatusFlags flags;
        ChromosomeOutputTable outputs;
        FitnessTable fitness;
        RelativeFitnessTable relative;
        PopulationStatistics statistics;
        evaluate(g, *population, flags, outputs);
        compute_fitness(flags, outputs, fitness, statistics);
        compute_population_statistics(fitness, relative, statistics);
        breed_in_place(*population, fitness, statistics, random);
    }
    std::vector<std::string> genes(distinct.begin(), distinct.end());
    std::shuffle(genes.begin(), genes.end(), std::mt19937(SEED));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            evaluate_gene_by_grid(GeneSymbols(genes[next].data(), GENE_LENGTH)));
        next = next + 1 == genes.size() ? 0 : next + 1;
    }
    state.SetLabel(std::to_string(genes.size()) + " genes");
}
BENCHMARK(BM_EvaluateBredGenes);

void BM_BreedNextGeneration(benchmark::State& state) {
    BredPopulation bred;
    const Population start = *bred.population;
    for (auto _ : state) {
        *bred.population = start;
        breed_in_place(*bred.population, bred.fitness, bred.statistics, bred.random);
        benchmark::DoNotOptimize(bred.population->codes.data());
    }
}
BENCHMARK(BM_BreedNextGeneration)->Unit(benchmark::kMicrosecond);

// The operators one at a time on a bred population, drawing from a stream as breeding does;
// each iteration starts from the same codes.
template <void (*Operator)(CodeImage&, StreamSource&, GeneKnowledge*)>
void operator_on_bred(benchmark::State& state) {
    BredPopulation bred;
    const CodeImage start = bred.population->codes;
    auto codes = std::make_unique<CodeImage>();
    for (auto _ : state) {
        *codes = start;
        StreamSource stream(bred.random);
        Operator(*codes, stream, nullptr);
        benchmark::DoNotOptimize(codes->data());
    }
}
void copy_only(CodeImage&, StreamSource&, GeneKnowledge*) {}
BENCHMARK(operator_on_bred<copy_only>)->Name("BM_OperatorCopyOnly");
BENCHMARK(operator_on_bred<point_mutation<StreamSource>>)->Name("BM_PointMutation");
BENCHMARK(operator_on_bred<is_transposition<StreamSource>>)->Name("BM_IsTransposition");
BENCHMARK(operator_on_bred<ris_transposition<StreamSource>>)->Name("BM_RisTransposition");
BENCHMARK(operator_on_bred<gene_recombination<StreamSource>>)->Name("BM_GeneRecombination");

void BM_TranslateCodes(benchmark::State& state) {
    BredPopulation bred;
    for (auto _ : state) {
        translate_codes(bred.population->codes, bred.population->symbols);
        benchmark::DoNotOptimize(bred.population->symbols.data());
    }
}
BENCHMARK(BM_TranslateCodes)->Unit(benchmark::kMicrosecond);

void BM_CreatePopulation(benchmark::State& state) {
    RandomSource random(SEED);
    auto population = std::make_unique<Population>();
    for (auto _ : state) {
        create_population(random, *population);
        benchmark::DoNotOptimize(population->codes.data());
    }
}
BENCHMARK(BM_CreatePopulation)->Unit(benchmark::kMicrosecond);

void BM_NextRandom(benchmark::State& state) {
    RandomSource random(SEED);
    for (auto _ : state)
        benchmark::DoNotOptimize(random.next_random());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextRandom);

void BM_RandomInRangeImagePosition(benchmark::State& state) {
    RandomSource random(SEED);
    for (auto _ : state)
        benchmark::DoNotOptimize(random.random_in_range(1, IMAGE_LENGTH));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomInRangeImagePosition);

// Mutation's 120 positions as one batch, for comparison with the plain draws above.
void BM_RunOfDrawsImagePosition(benchmark::State& state) {
    RandomSource random(SEED);
    for (auto _ : state) {
        DrawsInRange<RandomSource> draws(random, 1, IMAGE_LENGTH);
        for (std::int32_t k = 0; k < MUTATION_POINT_COUNT; ++k)
            benchmark::DoNotOptimize(draws.next());
    }
    state.SetItemsProcessed(state.iterations() * MUTATION_POINT_COUNT);
}
BENCHMARK(BM_RunOfDrawsImagePosition);

}  // namespace
}  // namespace gep

BENCHMARK_MAIN();
