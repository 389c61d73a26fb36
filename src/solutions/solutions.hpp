// The perfect chromosomes of studies: how often each was found, as formulas, and whether each is
// the target polynomial itself.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/run_result.hpp"
#include "solutions/formula.hpp"

namespace gep {

struct FoundSolution {
    ChromosomeSymbols chromosome{};
    std::int64_t runs = 0;  // runs whose first perfect chromosome it was
    SolutionFormula formula;
};

// Every distinct perfect chromosome of the files, most frequent first (ties in symbol order),
// analysed. False after one line on `err` for a file that is not a whole study, or a solved
// run whose chromosome is not a well-formed one.
bool collect_solutions(std::span<const std::string> paths, std::vector<FoundSolution>& solutions,
                       std::ostream& err);

// The listing, ending with "exact solutions: X of Y solved runs".
void write_solutions(std::span<const FoundSolution> solutions, std::ostream& out);

// The whole subcommand: listing on `out`, trees as DIR/solution-N.svg when asked for. Returns
// the exit status.
int list_solutions(std::span<const std::string> paths, const std::optional<std::string>& trees_dir,
                   std::ostream& out, std::ostream& err);

}  // namespace gep
