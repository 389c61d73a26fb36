// Expression trees of chromosomes drawn by Graphviz.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "experiment/experiment.hpp"
#include "genome/genome.hpp"
#include "system/external_tool.hpp"

namespace gep {

// Graphviz DOT text of the chromosome's six gene trees under one "+" root, each node labelled
// with its symbol and operands in left-to-right order. Nodes are named "root" and "gG_N" (gene
// G, node N in level order). Throws std::invalid_argument unless is_well_formed_chromosome().
std::string expression_tree_dot(std::span<const char, CHROMOSOME_LENGTH> chromosome);

// The same for a chromosome of any experiment: its K gene trees, under the "+" root when K > 1.
// Throws std::invalid_argument when experiment_trees() does.
std::string expression_tree_dot(const Experiment& experiment, std::string_view chromosome);

// The comment every drawing carries, "<!-- TREE_MARK -->", by which the drawings this program made
// are told from files of the same name that it must not replace. Letters and spaces only, which
// dot writes as they are.
inline constexpr std::string_view TREE_MARK = "an expression tree drawn by gep study";

// Whether the file at `path` begins as a drawing of this program's does: the mark within its
// first few kilobytes.
bool is_marked_drawing(const std::string& path);

// How long dot may take over one tree unless the user says otherwise.
inline constexpr std::chrono::seconds TREE_TIME_LIMIT{30};

// Draws the tree with `dot -Tsvg` into `svg_path`; see run_tool() for the outcomes.
ToolResult render_expression_tree(std::span<const char, CHROMOSOME_LENGTH> chromosome,
                                  const std::string& svg_path, const ToolLimits& limits = {});
ToolResult render_expression_tree(const Experiment& experiment, std::string_view chromosome,
                                  const std::string& svg_path, const ToolLimits& limits = {});

}  // namespace gep
