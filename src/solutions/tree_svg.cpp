/*
 * Turns a chromosome's gene trees into Graphviz DOT text and has the external dot tool write it as
 * SVG. Both chromosome forms take the same path: their gene trees go to trees_dot(), and the text
 * goes to render_dot(), which runs the tool with the caller's limits. Every drawing carries
 * TREE_MARK as a graph comment. is_marked_drawing() looks for it only in a file's first bytes, so
 * earlier drawings are told apart without reading whole files.
 */
#include "solutions/tree_svg.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>

#include "solutions/expression_tree.hpp"

namespace gep {
namespace {

// The gene number prefixes the node index, so names stay distinct across genes: gene 2, node 5
// gives "g2_5". Edges refer to nodes by these names.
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
           "  comment=\""
        << TREE_MARK
        << "\";\n"
           "  ordering=out;\n"
           "  node [shape=circle, fontname=\"monospace\"];\n";
    // The "+" root exists only with more than one gene. The loop below repeats genes > 1 so that
    // no edge points to an undeclared root.
    if (genes > 1) dot << "  root [label=\"+\", shape=doublecircle];\n";
    for (std::int32_t g = 0; g < genes; ++g) {
        const GeneTree& tree = trees[g];
        // All nodes are declared with their labels before any edge is written.
        for (std::size_t n = 0; n < tree.size(); ++n)
            dot << "  " << node_name(g, static_cast<std::int32_t>(n)) << " [label=\""
                << tree[n].symbol << "\"];\n";
    }
    for (std::int32_t g = 0; g < genes && genes > 1; ++g)
        dot << "  root -> " << node_name(g, 0) << ";\n";
    for (std::int32_t g = 0; g < genes; ++g) {
        const GeneTree& tree = trees[g];
        for (std::size_t n = 0; n < tree.size(); ++n) {
            // children[k] is the index of the k-th operand in the same gene's tree. Edges are
            // written in k order, which ordering=out keeps left to right.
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
    // The command is the tool and its arguments as separate strings. The ToolResult of run_tool()
    // is returned unchanged.
    const std::array<std::string, 2> command{"dot", "-Tsvg"};
    return run_tool(command, dot, svg_path, limits);
}

}  // namespace

bool is_marked_drawing(const std::string& path) {
    // dot writes its comments after a prolog of a few hundred bytes.
    constexpr std::size_t HEAD_SIZE = 4096;
    // Not blocking on a FIFO that took the name meanwhile, nor following a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    std::string head(HEAD_SIZE, '\0');
    std::size_t size = 0;
    // read() may return fewer bytes than asked, so it loops. EINTR is retried, and end of file or
    // an error stops with what was read.
    while (size < head.size()) {
        const ssize_t n = ::read(fd, head.data() + size, head.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // This drops the unread zero bytes, so a short file is searched only over its contents.
    head.resize(size);
    return head.find("<!-- " + std::string(TREE_MARK) + " -->") != std::string::npos;
}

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
