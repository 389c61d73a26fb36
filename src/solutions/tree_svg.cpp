#include "solutions/tree_svg.hpp"

#include <array>
#include <sstream>

#include "solutions/expression_tree.hpp"

namespace gep {
namespace {

std::string node_name(std::int32_t gene, std::int32_t index) {
    std::string name(1, 'g');
    name += std::to_string(gene);
    name += '_';
    name += std::to_string(index);
    return name;
}

// A single gene is the whole expression: nothing links it to another.
std::string trees_dot(std::span<const GeneTree> trees) {
    const auto genes = static_cast<std::int32_t>(trees.size());
    std::ostringstream dot;
    // ordering=out keeps each node's edges, and so its operands, in the order they are listed.
    dot << "digraph expression {\n"
           "  ordering=out;\n"
           "  node [shape=circle, fontname=\"monospace\"];\n";
    if (genes > 1) dot << "  root [label=\"+\", shape=doublecircle];\n";
    for (std::int32_t g = 0; g < genes; ++g) {
        const GeneTree& tree = trees[g];
        for (std::size_t n = 0; n < tree.size(); ++n)
            dot << "  " << node_name(g, static_cast<std::int32_t>(n)) << " [label=\""
                << tree[n].symbol << "\"];\n";
    }
    for (std::int32_t g = 0; g < genes && genes > 1; ++g)
        dot << "  root -> " << node_name(g, 0) << ";\n";
    for (std::int32_t g = 0; g < genes; ++g) {
        const GeneTree& tree = trees[g];
        for (std::size_t n = 0; n < tree.size(); ++n) {
            for (std::int32_t k = 0; k < tree[n].arity; ++k)
                dot << "  " << node_name(g, static_cast<std::int32_t>(n)) << " -> "
                    << node_name(g, tree[n].children[k]) << ";\n";
        }
    }
    dot << "}\n";
    return dot.str();
}

ToolResult render_dot(const std::string& dot, const std::string& svg_path,
                      const ToolLimits& limits) {
    const std::array<std::string, 2> command{"dot", "-Tsvg"};
    return run_tool(command, dot, svg_path, limits);
}

}  // namespace

std::string expression_tree_dot(std::span<const char, CHROMOSOME_LENGTH> chromosome) {
    return trees_dot(chromosome_trees(chromosome));
}

std::string expression_tree_dot(const Experiment& experiment, std::string_view chromosome) {
    return trees_dot(experiment_trees(experiment, chromosome));
}

ToolResult render_expression_tree(std::span<const char, CHROMOSOME_LENGTH> chromosome,
                                  const std::string& svg_path, const ToolLimits& limits) {
    return render_dot(expression_tree_dot(chromosome), svg_path, limits);
}

ToolResult render_expression_tree(const Experiment& experiment, std::string_view chromosome,
                                  const std::string& svg_path, const ToolLimits& limits) {
    return render_dot(expression_tree_dot(experiment, chromosome), svg_path, limits);
}

}  // namespace gep
