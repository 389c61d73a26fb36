#pragma once

#include <array>
#include <iosfwd>
#include <string>

#include "console/report_file.hpp"
#include "evaluation/decoding.hpp"

namespace gep {

inline constexpr std::int32_t TREE_LINE_COUNT = 12;

using TreeDrawing = std::array<std::string, TREE_LINE_COUNT>;

// The chromosome's six gene trees joined by addition, (((G0 + G1) + (G2 + G3)) + G4) + G5,
// listed level by level.
TreeDrawing draw_expression_tree(const ChromosomeGrids& genes);

// Writes the solution block for the first perfect chromosome and asks whether to go on.
// Returns false when the user answers n or N.
bool report_solution(const ChromosomeGrids& genes, ReportFile& report, std::istream& in,
                     std::ostream& out);

}  // namespace gep
