/*
 * Turns a chromosome into one tree per gene, each a vector of nodes in level order whose children
 * are indices into that same vector. Both entry points check the chromosome first, then decode
 * each gene into levels and pass them to tree_of_levels(). That function gives every function
 * symbol the next unclaimed symbols of the following level. chromosome_trees() serves the fixed
 * genome through the grid decoder; experiment_trees() serves any experiment through gene_levels().
 */
#include "solutions/expression_tree.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "evaluation/decoding.hpp"

namespace gep {
namespace {

// Each function takes its operands from the next level, left to right, as evaluation does.
// `level(k)` gives level k's symbols; an empty level ends the tree.
template <typename Levels>
GeneTree tree_of_levels(std::int32_t level_count, const Levels& level) {
    GeneTree nodes;
    // The node count the tree must reach: the root alone, then, after each level, every index up
    // to the last child that level claimed.
    std::size_t nodes_needed = 1;
    for (std::int32_t k = 0; k < level_count; ++k) {
        const auto symbols = level(k);
        if (symbols.empty()) break;
        // The next level starts right after this one, so its first index is the nodes placed so
        // far plus this level's size. For levels "+" and "aa", '+' takes index 0 and children 1
        // and 2, which makes nodes_needed 3; the two terminals leave it at 3.
        auto next_child = static_cast<std::int32_t>(nodes.size() + symbols.size());
        for (const char symbol : symbols) {
            // A negative arity from function_arity() is clamped to 0, so such a node claims no
            // children.
            TreeNode node{symbol, std::max(function_arity(symbol), std::int32_t{0}), {}};
            for (std::int32_t c = 0; c < node.arity; ++c)
                node.children[c] = next_child++;
            nodes.push_back(node);
        }
        nodes_needed = static_cast<std::size_t>(next_child);
    }
    // Only a gene cut off by the decoder leaves operands without nodes.
    if (nodes.size() != nodes_needed) throw std::invalid_argument("gene tree is incomplete");
    return nodes;
}

}  // namespace

GeneTree gene_tree(const LevelGrid& grid) {
    return tree_of_levels(GRID_LEVELS, [&grid](std::int32_t k) { return grid_level(grid, k); });
}

ChromosomeTrees chromosome_trees(std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    if (!is_well_formed_chromosome(chromosome))
        throw std::invalid_argument("not a chromosome of *+-/a with terminal-only tails: " +
                                    std::string(chromosome.begin(), chromosome.end()));
    ChromosomeTrees trees;
    for (std::int32_t g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        LevelGrid grid;
        decode_gene(
            chromosome.subspan(static_cast<std::size_t>(g) * GENE_LENGTH).first<GENE_LENGTH>(),
            grid);
        trees[g] = gene_tree(grid);
    }
    return trees;
}

std::vector<GeneTree> experiment_trees(const Experiment& experiment, std::string_view chromosome) {
    const std::string symbols = experiment.symbols();
    const auto gene_length = static_cast<std::size_t>(experiment.gene_length());
    const auto head = static_cast<std::size_t>(experiment.head);
    bool well_formed =
        chromosome.size() == static_cast<std::size_t>(experiment.chromosome_length());
    // symbols() lists the functions first, so the rest is the terminal set.
    const std::string_view terminals =
        std::string_view(symbols).substr(experiment.functions.size());
    for (std::size_t p = 0; p < chromosome.size() && well_formed; ++p) {
        // Positions inside the first `head` of their gene may hold any symbol, tail positions only
        // terminals; the loop stops at the first bad one.
        well_formed = p % gene_length < head ? symbols.find(chromosome[p]) != std::string::npos
                                             : terminals.find(chromosome[p]) != std::string::npos;
    }
    if (!well_formed)
        throw std::invalid_argument("not a chromosome of " + symbols +
                                    " with terminal-only tails: " + std::string(chromosome));
    std::vector<GeneTree> trees;
    for (std::size_t start = 0; start < chromosome.size(); start += gene_length) {
        const std::vector<std::string> levels =
            gene_levels(experiment, chromosome.substr(start, gene_length));
        trees.push_back(tree_of_levels(static_cast<std::int32_t>(levels.size()),
                                       [&levels](std::int32_t k) -> std::string_view {
                                           return levels[static_cast<std::size_t>(k)];
                                       }));
    }
    return trees;
}

}  // namespace gep
