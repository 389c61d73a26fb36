// The perfect chromosomes of studies: how often each was found, as formulas, and whether each is
// the target polynomial itself.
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
#include "solutions/formula.hpp"
#include "solutions/tree_svg.hpp"

namespace gep {

struct FoundSolution {
    ChromosomeSymbols chromosome{};
    std::int64_t runs = 0;  // runs whose first perfect chromosome it was
    SolutionFormula formula;
};

// Every distinct perfect chromosome of the files, most frequent first (ties in symbol order),
// analysed. False after one line on `err` for a file that is not a whole study, or a solved
// run whose chromosome is not a well-formed one; false without a line when `stop` was set
// during the analysis.
bool collect_solutions(std::span<const std::string> paths, std::vector<FoundSolution>& solutions,
                       std::ostream& err, const std::atomic<bool>* stop = nullptr);

// The first `listed` solutions (all when not given), then "exact solutions: X of Y solved runs"
// over all of them.
void write_solutions(std::span<const FoundSolution> solutions, std::ostream& out,
                     std::optional<std::size_t> listed = std::nullopt);

// The same as JSON: {"solutions": [{"number", "chromosome", "runs", "expression",
// "simplified", "verdict", "differs_at", "values": {"solution", "target"}}, ...],
// "distinct_solutions", "solved_runs", "exact_solutions"}; differs_at and values are null
// where the text shows no difference.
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
