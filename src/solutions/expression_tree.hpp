// A chromosome's expressed genes as explicit trees, read off the decoder's level grids.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/decoding.hpp"
#include "experiment/experiment.hpp"
#include "genome/genome.hpp"

namespace gep {

struct TreeNode {
    char symbol = EMPTY_CELL;
    std::int32_t arity = 0;
    std::array<std::int32_t, 2> children{};  // indices into the gene's nodes; left operand first
};

// One gene's nodes in level order, the root first: the order in which the gene expresses them.
using GeneTree = std::vector<TreeNode>;
using ChromosomeTrees = std::array<GeneTree, GENES_PER_CHROMOSOME>;

// Builds the tree of one decoded gene: each function takes its operands from the next level,
// left to right, as evaluation does.
GeneTree gene_tree(const LevelGrid& grid);

// Decodes each gene with the project's decoder and builds its tree. Throws std::invalid_argument
// when the chromosome is not well formed.
ChromosomeTrees chromosome_trees(std::span<const char, CHROMOSOME_LENGTH> chromosome);

// The same for a chromosome of any experiment: its K genes decoded with its head, each tree built
// from the levels the engine's decoding gives. Throws std::invalid_argument unless the chromosome
// has the experiment's length, only its symbols, and only terminals in every tail.
std::vector<GeneTree> experiment_trees(const Experiment& experiment, std::string_view chromosome);

}  // namespace gep
