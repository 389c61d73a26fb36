// The perfect chromosomes of studies: how often each was found, as formulas, and whether each is
// the target itself: the classic polynomial, or another experiment's target formula.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_result.hpp"
#include "experiment/experiment.hpp"
#include "solutions/formula.hpp"
#include "solutions/held_out.hpp"
#include "solutions/tree_svg.hpp"

namespace gep {

struct FoundSolution {
    std::string symbols;    // the chromosome, of its experiment's length
    std::int64_t runs = 0;  // runs whose first perfect chromosome it was
    SolutionFormula formula;
    // The classic experiment's chromosome, which its own analysis reads as a fixed-size row.
    bool classic = false;
    // With held-out cases (test_cases): the fit on the cases and on them; none where it fails.
    bool held_out_judged = false;
    std::optional<FitQuality> training, held_out;

    std::span<const char, CHROMOSOME_LENGTH> classic_row() const {
        return std::span<const char, CHROMOSOME_LENGTH>(symbols.data(), CHROMOSOME_LENGTH);
    }
};

// Why the experiment's target is no formula in a, as the end of a line naming where it is set
// ("sets target = \"...\", which is no formula in a: why"); nothing when it is one or is not set.
std::optional<std::string> target_refusal(const Experiment& experiment);

// Every distinct perfect chromosome of the files, most frequent first (ties in symbol order),
// analysed with the files' experiment, which goes to `experiment` when given. False after one
// line on `err` for a file that is not a whole study, a solved run whose chromosome is not a
// well-formed one, or a target that is no formula; false without a line when `stop` was set
// during the analysis.
bool collect_solutions(std::span<const std::string> paths, std::vector<FoundSolution>& solutions,
                       std::ostream& err, const std::atomic<bool>* stop = nullptr,
                       Experiment* experiment = nullptr);

// How many of the files' solved runs found the experiment's target formula itself (the verdict
// exact), each distinct chromosome judged once; none when the experiment names no target. False
// after one line on `err` as collect_solutions().
bool count_recovered_runs(std::span<const std::string> paths,
                          std::optional<std::int64_t>& recovered, std::ostream& err,
                          const std::atomic<bool>* stop = nullptr);

// The first `listed` solutions (all when not given), then "exact solutions: X of Y solved runs"
// over all of them; for an experiment without a target formula (verdicts "on the cases"), "solved
// runs: Y" and why none is called exact.
void write_solutions(std::span<const FoundSolution> solutions, std::ostream& out,
                     std::optional<std::size_t> listed = std::nullopt);

// With held-out cases, each solution also gets the line "fit  R^2 ... and RMSE ... on the cases;
// R^2 ... and RMSE ... on N held-out cases" (or "fails there"), R^2 and RMSE printed to round
// trip.
//
// The same as JSON: {"solutions": [{"number", "chromosome", "runs", "expression",
// "simplified", "verdict", "differs_at", "values": {"solution", "target"}, and with held-out
// cases "training" and "held_out", each {"r2", "rmse"} or null where it fails}, ...],
// "distinct_solutions", "solved_runs", "exact_solutions"}; differs_at and values are null
// where the text shows no difference, exact_solutions where there is no target formula.
std::string solutions_json(std::span<const FoundSolution> solutions,
                           std::optional<std::size_t> listed = std::nullopt);

// How many are listed, and drawn, with --trees and without --top: one drawing costs as much as
// thousands of lines.
inline constexpr std::size_t DEFAULT_TOP_WITH_TREES = 20;

// "solution-N.svg", the name of the N-th listed solution's drawing.
std::string tree_file_name(std::size_t number);
bool is_tree_file_name(std::string_view name);

struct SolutionsRequest {
    std::optional<std::size_t> top;        // list the N most frequent; see DEFAULT_TOP_WITH_TREES
    std::optional<std::string> trees_dir;  // draw each listed one as DIR/tree_file_name(N)
    bool json = false;
    bool progress = false;                    // a progress line on `err` while drawing
    ToolLimits tree_limits{TREE_TIME_LIMIT};  // per tree; its stop flag also ends the analysis
};

// The whole subcommand: the listing on `out`, then the trees. DIR must be new, empty, or hold
// only drawings of an earlier listing, which go first; anything else there refuses it before
// any work. Returns the exit status.
int list_solutions(std::span<const std::string> paths, const SolutionsRequest& request,
                   std::ostream& out, std::ostream& err);

}  // namespace gep
