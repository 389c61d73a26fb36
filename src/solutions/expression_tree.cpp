#include "solutions/expression_tree.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace gep {

GeneTree gene_tree(const LevelGrid& grid) {
    GeneTree nodes;
    std::size_t nodes_needed = 1;
    for (std::int32_t level = 0; level < GRID_LEVELS; ++level) {
        const auto symbols = grid_level(grid, level);
        if (symbols.empty()) break;
        auto next_child = static_cast<std::int32_t>(nodes.size() + symbols.size());
        for (const char symbol : symbols) {
            TreeNode node{symbol, std::max(function_arity(symbol), std::int32_t{0}), {}};
            for (std::int32_t k = 0; k < node.arity; ++k)
                node.children[k] = next_child++;
            nodes.push_back(node);
        }
        nodes_needed = static_cast<std::size_t>(next_child);
    }
    // Only a gene cut off by the decoder leaves operands without nodes.
    if (nodes.size() != nodes_needed) throw std::invalid_argument("gene tree is incomplete");
    return nodes;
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

}  // namespace gep
