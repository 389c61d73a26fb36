/*
 * Tests render_expression_tree, which writes an SVG drawing of a chromosome's expressed nodes
 * under one + root; each test is skipped when the dot program is not on the path. The written file
 * is read into an SvgDocument and queried by XPath for node and edge groups, for node titles such
 * as g0_1 and for the x position of their labels.
 */
#include "solutions/tree_svg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Each drawn node as its name followed by its label, e.g. "g0_1*", sorted.
std::vector<std::string> named_labels(const SvgDocument& svg) {
    // Removing whitespace joins each node's title and label, e.g. "g0_1*"; sorting makes the
    // comparison independent of the order in which the nodes are drawn.
    std::vector<std::string> nodes = svg.select("//svg:g[@class='node']");
    for (std::string& node : nodes)
        std::erase_if(node, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

TEST(RenderExpressionTree, DrawsEveryExpressedNodeUnderOneRoot) {
    if (!on_path("dot")) GTEST_SKIP() << "dot is not installed (Debian package graphviz)";
    const struct {
        std::string chromosome;
        std::size_t nodes;                      // the + root and every expressed symbol
        std::vector<std::string> named_labels;  // empty: not checked
    } cases[] = {
        {chromosome_of({"/*a", "a", "a", "a", "a", "a"}),
         11,
         {"g0_0/", "g0_1*", "g0_2a", "g0_3a", "g0_4a", "g1_0a", "g2_0a", "g3_0a", "g4_0a", "g5_0a",
          "root+"}},
        {chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"}), 75, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chromosome);
        const TempDir dir;
        const ToolResult result =
            render_expression_tree(symbols_of(c.chromosome), dir.file("tree.svg"));
        ASSERT_EQ(result.status, ToolStatus::Ok) << result.detail;

        const SvgDocument svg(read_file(dir.file("tree.svg")));
        ASSERT_TRUE(svg.well_formed());
        EXPECT_EQ(svg.select("//svg:g[@class='node']").size(), c.nodes);
        EXPECT_EQ(svg.select("//svg:g[@class='edge']").size(), c.nodes - 1);
        if (!c.named_labels.empty()) {
            EXPECT_EQ(named_labels(svg), c.named_labels);
        }
    }
}

TEST(RenderExpressionTree, PutsTheLeftOperandOnTheLeft) {
    if (!on_path("dot")) GTEST_SKIP() << "dot is not installed (Debian package graphviz)";
    // (a*a)/a and a/(a*a): the product is the left operand in one and the right in the other.
    const struct {
        std::string gene;
        const char* left;
        const char* right;
    } cases[] = {{"/*a", "g0_1", "g0_2"}, {"/a*", "g0_1", "g0_2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gene);
        const TempDir dir;
        const std::string chromosome = chromosome_of({c.gene, "a", "a", "a", "a", "a"});
        ASSERT_EQ(render_expression_tree(symbols_of(chromosome), dir.file("tree.svg")).status,
                  ToolStatus::Ok);
        const SvgDocument svg(read_file(dir.file("tree.svg")));
        // Finds the node by its title and reads its label's x; a missing node fails the size check
        // and yields 0.
        const auto x_of = [&](const std::string& node) {
            const auto x =
                svg.select("//svg:g[@class='node'][svg:title='" + node + "']/svg:text/@x");
            EXPECT_EQ(x.size(), 1u) << node;
            return x.empty() ? 0.0 : std::stod(x.front());
        };
        EXPECT_LT(x_of(c.left), x_of(c.right));
    }
}

}  // namespace
}  // namespace gep
