// The engine's reading of an experiment, made once when a checked experiment comes in: every
// length, the symbols and their arities, the breeding counts and chain, the scoring rule, the
// cases in the evaluator's layout, and which form of sizes the experiment runs with. Every part
// of the engine reads the plan; nothing of it is worked out again during a run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/experiment.hpp"
#include "genome/genome.hpp"

namespace gep {

// The breeding steps after selection, in the order of DEFAULT_CHAIN.
enum class BreedingStep {
    Ris,
    Is,
    Mutation,
    Inversion,
    GeneTransposition,
    OnePoint,
    TwoPoint,
    GeneRecombination
};
inline constexpr std::size_t BREEDING_STEP_COUNT = 8;

// An experiment's chain as steps; the chain's names are known (the experiment's rules see to it).
std::vector<BreedingStep> breeding_steps(const std::vector<std::string>& chain);

// How far one case's output may be from its target and what that scores: the error, absolute
// or relative (a percentage of the target), counts as none at or below the precision and at
// most the range; the case scores the range less the error.
struct ScoringRule {
    double range = SELECTION_RANGE;
    double precision = 0.0;
    bool relative = false;
};

inline constexpr ScoringRule CLASSIC_SCORING{};

// The forms of sizes an experiment runs with, from the most known when compiled to the least:
//   Compiled  the classic experiment itself: its sizes, and its functions, cases and scoring too,
//             so evaluation is the generated gene table with the cases as constants
//   Fixed     the classic sizes, counts, length tables and chain, whatever the symbols, cases,
//             scoring, runs and generations: those sizes as constants, the result cache evaluates
//   RunTime   any other: the sizes read from the plan, and any experiment that scales its
//             outputs
enum class SizesForm { Compiled, Fixed, RunTime };

// The one test of which form an experiment runs with; `experiment` must be one that refusal()
// accepts.
SizesForm sizes_form(const Experiment& experiment);

// The codes of a chromosome's characters in the experiment's symbol order; 0 for a character
// that is not one of its symbols.
std::vector<SymbolCode> symbol_codes(const Experiment& experiment, std::string_view chromosome);

class EnginePlan {
  public:
    // `experiment` must be one that refusal() accepts.
    explicit EnginePlan(const Experiment& experiment);

    // The experiment the plan was made from, for what is handed back to front-ends.
    const Experiment& experiment() const { return experiment_; }

    // Runs and generations.
    std::int32_t runs = 0;
    std::int32_t generations = 0;
    bool stop_when_solved = false;
    // Restarts (0: none) and whether a fresh population keeps the run's best.
    std::int32_t restart_after = 0;
    bool restart_keeps_best = true;

    // Sizes.
    std::int32_t population = 0;   // N
    std::int32_t genes = 0;        // K
    std::int32_t head = 0;         // h
    std::int32_t gene_length = 0;  // h + t
    std::int32_t length = 0;       // K (h + t)
    std::int64_t image_length = 0;
    std::int32_t functions = 0;  // F: codes 1..F
    std::int32_t variables = 0;  // V: codes F+1..F+V
    std::int32_t terminals = 0;  // T: codes F+1..F+T
    std::int32_t symbol_count() const { return functions + terminals; }
    // The symbols by code: `symbols[code - 1]`.
    std::string symbols;
    // The symbol of every byte a code may hold; 0 for one that is no code.
    std::array<char, 256> symbol_of_code{};
    // Arity by code: 0 for a terminal, and for code 0, which means nothing.
    std::vector<std::int32_t> arity;

    // Breeding.
    std::int32_t ris_count = 0, is_count = 0, mutation_points = 0, inversion_count = 0,
                 gene_transposition_count = 0, one_point_pairs = 0, two_point_pairs = 0,
                 gene_recombination_pairs = 0;
    std::vector<std::int32_t> ris_lengths, is_lengths;
    std::int32_t largest_is_length = 0;
    std::vector<BreedingStep> chain;
    std::int32_t tournament_size = 0;  // 0: the roulette wheel

    // Cases and fitness.
    std::int32_t cases = 0;
    std::vector<double> targets;  // by case
    // Terminal t's value in every case, from t x cases: the variables', then each constant's.
    std::vector<double> terminal_values;
    ScoringRule scoring;
    std::int32_t max_fitness = 0;
    // Outputs scored as the least-squares line through them (linear_scaling.hpp).
    bool linear_scaling = false;

    // The form of sizes it runs with (sizes_form), and whether that has the classic sizes as
    // constants.
    SizesForm form = SizesForm::RunTime;
    bool fixed_sizes = false;

  private:
    Experiment experiment_;
};

}  // namespace gep
