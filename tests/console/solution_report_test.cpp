/*
 * These tests check how a found solution is drawn and reported. grids_of pads gene strings and
 * decodes them into ChromosomeGrids, draw_expression_tree turns those grids into a level-by-level
 * drawing, and report_solution appends that drawing to a ReportFile before asking on the given
 * streams whether to go on. The answer tests also check how much input the question consumes.
 * scaling_line's fitted coefficients are checked against targets with exact sums.
 */
#include "console/solution_report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace gep {
namespace {

// genes must hold at least GENES_PER_CHROMOSOME strings. Each string is padded with 'a' to
// GENE_LENGTH, so "*aa" stands for a whole gene that begins with those symbols.
ChromosomeGrids grids_of(const std::vector<std::string>& genes) {
    ChromosomeGrids grids;
    for (int g = 0; g < GENES_PER_CHROMOSOME; ++g) {
        std::string gene = genes[g];
        gene.resize(GENE_LENGTH, 'a');
        decode_gene(std::span<const char, GENE_LENGTH>(gene.data(), GENE_LENGTH), grids[g]);
    }
    return grids;
}

std::vector<std::string> lines_of(const std::vector<std::string>& drawing) {
    return drawing;
}

TEST(DrawExpressionTree, JoinsTheSixGenesBySums) {
    EXPECT_EQ(
        lines_of(draw_expression_tree(grids_of({"a", "a", "a", "a", "a", "a"}))),
        (std::vector<std::string>{"+", "+a", "+a", "++", "aaaa", "", "", "", "", "", "", ""}));
    EXPECT_EQ(lines_of(draw_expression_tree(grids_of({"*aa", "a", "a", "a", "+aa", "-/aaa"}))),
              (std::vector<std::string>{"+", "+-", "++/a", "++aaaa", "*aaa", "aa", "", "", "", "",
                                        "", ""}));
    // The deepest trees of the function set reach four levels below each root.
    const std::string deep = "*******";
    const auto lines =
        lines_of(draw_expression_tree(grids_of({deep, deep, deep, deep, deep, deep})));
    // With every gene at full depth, level 3 holds the two joining sums and six gene roots, and
    // level 4 holds eight function nodes followed by eight terminals.
    EXPECT_EQ(lines[3], "++******");
    EXPECT_EQ(lines[4], std::string(8, '*') + "aaaaaaaa");
    EXPECT_EQ(lines[7], std::string(32, 'a'));
    EXPECT_EQ(lines[8], "");
}

struct Answer {
    std::string input;
    bool goes_on;
    std::string left_unread;
};

TEST(ReportSolution, WritesTheBlockThenAsks) {
    // Only a leading n or N stops. The question reads just the first non-blank character, so
    // "no\n" leaves "o\n" unread. Blank or empty input means going on, and blank lines are
    // consumed while searching.
    const Answer answers[] = {
        {"n\n", false, "\n"}, {"N\n", false, "\n"},  {"no\n", false, "o\n"},
        {"No", false, "o"},   {"y\n", true, "\n"},   {"Y", true, ""},
        {"x\n", true, "\n"},  {"7\n", true, "\n"},   {"\n\n   y rest", true, " rest"},
        {"", true, ""},       {" \n\t\n", true, ""},
    };
    const auto grids = grids_of({"*aa", "a", "a", "a", "+aa", "-/aaa"});
    for (const Answer& answer : answers) {
        TempDir dir;
        const std::string name = dir.file("report.txt");
        write_file(name, "before\n");
        std::istringstream in(answer.input);
        std::ostringstream out;
        {
            ReportFile report(name);
            EXPECT_EQ(report_solution(draw_expression_tree(grids), 1000, report, in, out),
                      answer.goes_on)
                << answer.input;
            EXPECT_TRUE(report.close_kept_everything());
        }
        // The block is appended after the existing "before" line and ends with the drawing's blank
        // lines, whatever the answer.
        EXPECT_EQ(read_file(name),
                  "before\n\n\nYour solution with maximum fitness 1000:\n\nExpression Tree: \n"
                  "+\n+-\n++/a\n++aaaa\n*aaa\naa\n\n\n\n\n\n\n\n\n");
        EXPECT_EQ(out.str(),
                  "A solution has been found!\nDo you want to continue to see the success rate?\n"
                  "Y or N? - ");
        in.clear();
        const std::string rest{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        // What remains in `in` shows exactly how far the answer was read.
        EXPECT_EQ(rest, answer.left_unread) << answer.input;
    }
}

// The fit of a perfect scaled chromosome after its drawing: 2a fitted to 2.5a + 7.
TEST(ReportSolution, AScaledSolutionGivesItsFit) {
    Experiment experiment;
    experiment.functions = "+*", experiment.head = 2, experiment.genes = 1;
    experiment.cases = {{1, 9.5}, {2, 12}, {3, 14.5}};
    experiment.linear_scaling = true;
    // "+aaa" evaluates to 2a. The targets 9.5, 12 and 14.5 at a = 1, 2 and 3 equal 7 + 2.5a, which
    // is 7 + 1.25 × 2a, so A = 7 and B = 1.25.
    EXPECT_EQ(scaling_line(experiment, "+aaa"), "Scaled: A + B * tree, A = 7, B = 1.25");
    // The numbers' shortest text: f = a^2 and t = 0.5 + 0.25 f have exact sums and means.
    experiment.cases = {{0, 0.5}, {1, 0.75}, {-1, 0.75}, {2, 1.5}};
    EXPECT_EQ(scaling_line(experiment, "*aaa"), "Scaled: A + B * tree, A = 0.5, B = 0.25");
}

}  // namespace
}  // namespace gep
