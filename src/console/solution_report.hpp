// The solution block of the report file: the first perfect chromosome drawn as one tree of its
// genes joined by addition, and the question whether to go on.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/report_file.hpp"
#include "evaluation/decoding.hpp"
#include "experiment/experiment.hpp"

namespace gep {

// Genes 0..m-1 (m = min(K, 4)) joined pairwise, G0, G0+G1, (G0+G1)+G2, (G0+G1)+(G2+G3), then
// each later gene under a new root, (T+Gk). Line r lists the nodes at depth r, left to right;
// the drawing has D+h+1 lines (D the depth of gene 0), trailing empty lines kept. `genes` holds
// each gene's levels, h+1 of them.
std::vector<std::string> join_gene_trees(const std::vector<std::vector<std::string>>& genes);

// The drawing of one chromosome of the experiment (L symbols).
std::vector<std::string> draw_expression_tree(const Experiment& experiment,
                                              std::span<const char> chromosome);

// The classic chromosome's six decoded genes: (((G0 + G1) + (G2 + G3)) + G4) + G5, 12 lines.
std::vector<std::string> draw_expression_tree(const ChromosomeGrids& genes);

// Under linear scaling, the line after the drawing that gives the chromosome's fit:
// "Scaled: A + B * tree, A = 7, B = 1.25", each number the shortest that reads back the same.
std::string scaling_line(const Experiment& experiment, std::string_view chromosome);

// Writes the solution block for the first perfect chromosome and asks whether to go on.
// Returns false when the user answers n or N.
bool report_solution(const std::vector<std::string>& drawing, std::int32_t max_fitness,
                     ReportFile& report, std::istream& in, std::ostream& out);

}  // namespace gep
