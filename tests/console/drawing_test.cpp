// The drawing of a solution for an experiment of any shape: gene trees joined by sums, one line
// per depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/solution_report.hpp"
#include "experiment/experiment.hpp"

namespace gep {
namespace {

std::vector<std::string> draw(const Experiment& experiment, const std::string& chromosome) {
    return draw_expression_tree(experiment, std::span<const char>(chromosome));
}

// With every gene the terminal alone, only the joining sums and the roots show, so the
// non-empty lines do not depend on the head; the head only adds empty lines below.
TEST(Drawing, GenesOfOneTerminalForEveryShape) {
    const struct {
        std::int32_t genes;
        std::int32_t depth;  // of gene 0: D
        std::vector<std::string> drawn;
    } rows[] = {
        {1, 0, {"a"}},
        {2, 1, {"+", "aa"}},
        {3, 2, {"+", "+a", "aa"}},
        {4, 2, {"+", "++", "aaaa"}},
        {5, 3, {"+", "+a", "++", "aaaa"}},
        {6, 4, {"+", "+a", "+a", "++", "aaaa"}},
        {9, 7, {"+", "+a", "+a", "+a", "+a", "+a", "++", "aaaa"}},
    };
    for (const auto& row : rows) {
        for (const std::int32_t head : {3, 7, 10}) {
            Experiment experiment;
            experiment.genes = row.genes;
            experiment.head = head;
            const std::vector<std::string> lines =
                draw(experiment,
                     std::string(static_cast<std::size_t>(experiment.chromosome_length()), 'a'));
            std::vector<std::string> expected = row.drawn;
            expected.resize(static_cast<std::size_t>(row.depth + head + 1));
            EXPECT_EQ(lines, expected) << "K=" << row.genes << " h=" << head;
        }
    }
}

// Gene trees of different depths, drawn by hand: each line lists the nodes at that depth of
// the joined tree, left to right.
TEST(Drawing, GenesOfDifferentDepths) {
    const struct {
        const char* what;
        std::int32_t genes;
        std::string chromosome;  // head 3, functions *-Q: genes of 7
        std::vector<std::string> drawn;
    } rows[] = {
        // (G0+G1)+G2, G0 = *(-(a,a),a) of depth 2, G2 = Q(Q(-(a,a))) of depth 3 under a root
        // one level higher: its leaves meet G0's on the same line.
        {"three genes",
         3,
         "*-aaaaa"
         "aaaaaaa"
         "QQ-aaaa",
         {"+", "+Q", "*aQ", "-a-", "aaaa", ""}},
        // G0 the terminal alone, G1 deeper than the rest: the lines still number D+h+1.
        {"two genes, the second deeper",
         2,
         "aaaaaaa"
         "QQ-aaaa",
         {"+", "aQ", "Q", "-", "aa"}},
        // Gene 4 hangs one level below the root, so its tree ends above the first four's.
        {"five genes",
         5,
         "Q-aaaaa"
         "aaaaaaa"
         "aaaaaaa"
         "-aaaaaa"
         "*Q-aaaa",
         {"+", "+*", "++Q-", "Qaa-aaa", "-aa", "aa", ""}},
    };
    for (const auto& row : rows) {
        Experiment experiment;
        experiment.genes = row.genes;
        experiment.head = 3;
        experiment.functions = "*-Q";
        ASSERT_EQ(row.chromosome.size(), static_cast<std::size_t>(experiment.chromosome_length()))
            << row.what;
        EXPECT_EQ(draw(experiment, row.chromosome), row.drawn) << row.what;
    }
}

}  // namespace
}  // namespace gep
