// Listing the perfect chromosomes of studies of experiments other than the classic one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "solutions/solutions.hpp"
#include "study/study_csv.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// a + sqrt(a) on four cases, in two genes of head 3 (gene length 7), three runs per experiment.
Experiment square_root_experiment(std::optional<std::string> target) {
    // Three runs per seed matches the three rows each seed gets in study_file. With binary
    // functions and head 3 the tail is 3·(2−1)+1 = 4, so each gene is 7 symbols and a chromosome
    // is 14.
    Experiment experiment;
    experiment.runs = 3;
    experiment.generations = 5;
    experiment.population = 10;
    experiment.genes = 2;
    experiment.head = 3;
    experiment.functions = "+-*/Q";
    // Each case is {a, value}, and every value is a + sqrt(a): for 0.25 that is 0.25 + 0.5 = 0.75,
    // and for 9 it is 9 + 3 = 12.
    experiment.cases = {{0.25, 0.75}, {1, 2}, {4, 6}, {9, 12}};
    experiment.ris_count = 0;
    experiment.is_count = 0;
    experiment.gene_transposition_count = 0;
    experiment.one_point_pairs = 1;
    experiment.gene_recombination_pairs = 1;
    experiment.target = std::move(target);
    return experiment;
}

// sqrt(a) + a, and |a| + sqrt(a): the same wherever sqrt(a) is defined.
const std::string ROOT_PLUS_A =
    "Qaaaaaa"
    "aaaaaaa";
// Gene 0 reads Q over * over a and a, which is sqrt(a·a), and gene 1 reads sqrt(a). The genes are
// joined by + at the root, as the tree test shows.
const std::string ROOT_PLUS_ROOT_OF_SQUARE =
    "Q*aaaaa"
    "Qaaaaaa";

// Seed 1 solved twice by ROOT_PLUS_A, seed 2 once by ROOT_PLUS_ROOT_OF_SQUARE.
std::string study_file(const Experiment& experiment) {
    // An unsolved row leaves the third field empty and carries 300 with 14 plain terminals. Solved
    // rows here carry 100 per case: 400 for four cases, 100 for one.
    const std::string unsolved = ",,300," + std::string(14, 'a') + "\n";
    // Rows run seed, run index, then the fields above. Seed 1 solves runs 0 and 1 with the same
    // chromosome and seed 2 solves only run 1, so the solved runs total 3, the figure the tests
    // expect.
    return study_csv_preamble(experiment) + std::string(STUDY_CSV_HEADER) + "1,0,2,400," +
           ROOT_PLUS_A + "\n1,1,4,400," + ROOT_PLUS_A + "\n1,2" + unsolved + "2,0" + unsolved +
           "2,1,0,400," + ROOT_PLUS_ROOT_OF_SQUARE + "\n2,2" + unsolved;
}

// The exit code and both streams of one list_solutions call, kept so a test can assert on all
// three.
struct Listing {
    int status = 0;
    std::string out;
    std::string err;
};

// Every call writes to the same s.csv, so two calls in one TempDir overwrite it and the second
// reads only its own CSV.
Listing list(const TempDir& dir, const std::string& csv, const SolutionsRequest& request = {}) {
    write_file(dir.file("s.csv"), csv);
    const std::vector<std::string> paths{dir.file("s.csv")};
    std::ostringstream out;
    std::ostringstream err;
    const int status = list_solutions(paths, request, out, err);
    return {status, out.str(), err.str()};
}

// The two runs that share ROOT_PLUS_A become one solution "found by 2 runs". The last line counts
// runs rather than distinct solutions: the exact one counts 2 of 3. The |a| form simplifies to
// sqrt(a^2), which is not matched to the target, so it stays undecided.
TEST(ExperimentSolutions, ListedWithTheExperimentsFunctionsCasesAndTarget) {
    const TempDir dir;
    const Listing listed = list(dir, study_file(square_root_experiment("a+sqrt(a)")));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out,
              "solution 1, found by 2 runs\n"
              "  chromosome  " +
                  ROOT_PLUS_A +
                  "\n"
                  "  expression  Q(a) + a\n"
                  "  simplified  a + sqrt(a)\n"
                  "  verdict     exact\n\n"
                  "solution 2, found by 1 run\n"
                  "  chromosome  " +
                  ROOT_PLUS_ROOT_OF_SQUARE +
                  "\n"
                  "  expression  Q(a*a) + Q(a)\n"
                  "  simplified  sqrt(a) + sqrt(a^2)\n"
                  "  verdict     undecided\n\n"
                  "exact solutions: 2 of 3 solved runs\n");
}

// The target a + 2·sqrt(a) gives 1.25 at a = 0.25 against the case's 0.75. This draws a warning on
// stderr, but the listing still succeeds. At a = 1 both solutions give 1 + 1 = 2 and the target 1
// + 2 = 3, hence differs_at 1 and the values 2 and 3.
TEST(ExperimentSolutions, AWrongTargetIsNamedWhereItDiffers) {
    const TempDir dir;
    SolutionsRequest request;
    request.json = true;
    const Listing listed = list(dir, study_file(square_root_experiment("a+2*sqrt(a)")), request);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "gep-study: warning: " + dir.file("s.csv") +
                              " sets a target that misses its case 1 of 4, a = 0.25: the target "
                              "gives 1.25 and the case says 0.75; the verdicts compare with the "
                              "target as written.\n");
    const auto json = nlohmann::json::parse(listed.out);
    ASSERT_EQ(json["solutions"].size(), 2u);
    for (const auto& solution : json["solutions"]) {
        EXPECT_EQ(solution["verdict"], "only on the cases");
        EXPECT_EQ(solution["differs_at"], 1.0);
        EXPECT_EQ(solution["values"]["solution"], "2");
        EXPECT_EQ(solution["values"]["target"], "3");
    }
    EXPECT_EQ(json["exact_solutions"], 0);
    EXPECT_EQ(json["solved_runs"], 3);
}

// (a^a)^a + a is not a^a + a, and the last line counts only the runs whose formula is the target.
TEST(ExperimentSolutions, NestedPowersAreNotTakenForTheTarget) {
    // With one case {1, 2}, both (1^1)^1 + 1 and 1^1 + 1 give 2, so both chromosomes fit every
    // case. At a = 2 the nested one gives (2^2)^2 + 2 = 18 against the target's 2^2 + 2 = 6.
    Experiment experiment = square_root_experiment("a^a+a");
    experiment.functions = "P+";
    experiment.cases = {{1, 2}};
    const std::string nested =
        "PPaaaaa"
        "aaaaaaa";
    const std::string power =
        "Paaaaaa"
        "aaaaaaa";
    const std::string csv = study_csv_preamble(experiment) + std::string(STUDY_CSV_HEADER) +
                            "1,0,2,100," + nested + "\n1,1,4,100," + nested + "\n1,2,1,100," +
                            power + "\n";
    const TempDir dir;
    SolutionsRequest request;
    request.json = true;
    const Listing listed = list(dir, csv, request);
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto json = nlohmann::json::parse(listed.out);
    ASSERT_EQ(json["solutions"].size(), 2u);
    EXPECT_EQ(json["solutions"][0]["simplified"], "a + (a^a)^a");
    EXPECT_EQ(json["solutions"][0]["verdict"], "only on the cases");
    EXPECT_EQ(json["solutions"][0]["differs_at"], 2.0);
    EXPECT_EQ(json["solutions"][0]["values"]["solution"], "18");
    EXPECT_EQ(json["solutions"][0]["values"]["target"], "6");
    EXPECT_EQ(json["solutions"][1]["simplified"], "a + a^a");
    EXPECT_EQ(json["solutions"][1]["verdict"], "exact");
    // Only the single run holding the plain power counts as exact; the two nested runs do not.
    EXPECT_EQ(json["exact_solutions"], 1);
    EXPECT_EQ(json["solved_runs"], 3);
}

// Without a target the verdict falls back to "on the cases". The closing line changes wording, and
// the JSON count becomes null rather than 0.
TEST(ExperimentSolutions, WithoutATargetNoneIsCalledExact) {
    const TempDir dir;
    const Listing text = list(dir, study_file(square_root_experiment(std::nullopt)));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  verdict     on the cases\n\nsolution 2"), std::string::npos)
        << text.out;
    // The final line is whatever follows the last blank line, the one that ends the last solution
    // block.
    EXPECT_EQ(text.out.substr(text.out.rfind("\n\n") + 2),
              "solved runs: 3 (the experiment names no target formula, so none is called "
              "exact)\n");
    SolutionsRequest request;
    request.json = true;
    const auto json = nlohmann::json::parse(
        list(dir, study_file(square_root_experiment(std::nullopt)), request).out);
    EXPECT_TRUE(json["exact_solutions"].is_null());
    EXPECT_EQ(json["solutions"][1]["verdict"], "on the cases");
}

// Also in a file without rows, which lists nothing.
TEST(ExperimentSolutions, ATargetThatIsNoFormulaIsRefusedNamingIt) {
    // Each of these targets, an incomplete operator, a second variable, an open call and 1/(a−a),
    // must end the listing with 65, the value of EX_DATAERR in sysexits.
    for (const char* junk : {"a+*", "a+b", "sqrt(", "1/(a-a)"}) {
        SCOPED_TRACE(junk);
        const TempDir dir;
        const Experiment experiment = square_root_experiment(junk);
        // The target is checked even when no row needs a verdict.
        const Listing without_rows =
            list(dir, study_csv_preamble(experiment) + std::string(STUDY_CSV_HEADER));
        EXPECT_EQ(without_rows.status, 65);
        EXPECT_NE(without_rows.err.find("which is no formula in a: "), std::string::npos)
            << without_rows.err;
        const Listing listed = list(dir, study_file(experiment));
        EXPECT_EQ(listed.status, 65);
        EXPECT_EQ(listed.out, "");
        // rfind at position 0 is a prefix test: the message must start with the program name, the
        // file and the quoted target.
        EXPECT_EQ(listed.err.rfind("gep-study: " + dir.file("s.csv") + " sets target = \"" + junk +
                                       "\", which is no formula in a: ",
                                   0),
                  0u)
            << listed.err;
        // The only newline is the final one, so the whole refusal is one line.
        EXPECT_EQ(listed.err.find('\n'), listed.err.size() - 1) << listed.err;
    }
}

// A target nested thousands deep is refused in one short line, not by a crash of the reader.
TEST(ExperimentSolutions, ATargetNestedTooDeepIsRefusedInOneShortLine) {
    // 8000 levels, each part opening one level. Only "-" needs no closing parenthesis, since it is
    // a prefix operator.
    for (const std::string part : {"(", "-", "sin("}) {
        SCOPED_TRACE(part);
        std::string target;
        for (int k = 0; k < 8000; ++k)
            target += part;
        target += "a";
        if (part != "-") target += std::string(8000, ')');
        const TempDir dir;
        const Listing listed = list(dir, study_file(square_root_experiment(target)));
        EXPECT_EQ(listed.status, 65);
        EXPECT_EQ(listed.out, "");
        // A long target is quoted cut short with "..." and its full length in characters, which
        // keeps the line under the 300 characters checked below.
        EXPECT_NE(listed.err.find("...\" (" + std::to_string(target.size()) +
                                  " characters), which is no formula in a: nested more than 65 "
                                  "deep."),
                  std::string::npos)
            << listed.err.substr(0, 300);
        EXPECT_EQ(listed.err.find('\n'), listed.err.size() - 1);
        EXPECT_LT(listed.err.size(), 300u);
    }
}

TEST(ExperimentSolutions, ARowWithAFunctionInATailIsRefused) {
    const TempDir dir;
    std::string csv = study_file(square_root_experiment("a+sqrt(a)"));
    // A tail of gene 0 that the decoder never reads: the row still scores in full.
    csv.replace(csv.find(ROOT_PLUS_A) + 5, 1, "+");
    const Listing listed = list(dir, csv);
    EXPECT_EQ(listed.status, 65);
    // The row is the first after the experiment's lines and the header.
    const std::string preamble = study_csv_preamble(square_root_experiment("a+sqrt(a)"));
    // With n newline-ended preamble lines, the header is line n + 1 and the first row is line n +
    // 2.
    const auto row_line = std::count(preamble.begin(), preamble.end(), '\n') + 2;
    EXPECT_NE(listed.err.find("s.csv line " + std::to_string(row_line) +
                              ": a function stands in a gene's tail"),
              std::string::npos)
        << listed.err;
}

// Nodes in level order under their gene; a unary function has one operand.
TEST(ExperimentSolutions, TreesDrawTheExperimentsGenes) {
    const Experiment experiment = square_root_experiment("a+sqrt(a)");
    // Gene 0 reads in level order as Q (g0_0), * (g0_1), a (g0_2), a (g0_3); gene 1 as Q (g1_0), a
    // (g1_1). The remaining tail symbols are never drawn.
    const std::string dot = expression_tree_dot(experiment, ROOT_PLUS_ROOT_OF_SQUARE);
    for (const char* line :
         {"  root [label=\"+\", shape=doublecircle];\n", "  g0_0 [label=\"Q\"];\n",
          "  g0_1 [label=\"*\"];\n", "  g1_0 [label=\"Q\"];\n", "  g1_1 [label=\"a\"];\n",
          "  root -> g0_0;\n", "  root -> g1_0;\n", "  g0_0 -> g0_1;\n", "  g0_1 -> g0_2;\n",
          "  g0_1 -> g0_3;\n", "  g1_0 -> g1_1;\n"})
        EXPECT_NE(dot.find(line), std::string::npos) << line << dot;
    // Q is unary, so it has an edge to g0_1 only, and the fifth symbol of gene 0 gets no node.
    EXPECT_EQ(dot.find("g0_0 -> g0_2"), std::string::npos) << dot;
    EXPECT_EQ(dot.find("g0_4"), std::string::npos) << dot;
    // One gene is the whole expression.
    Experiment one_gene = experiment;
    one_gene.genes = 1;
    // With a single gene there is no linking + node, so no "root" appears.
    EXPECT_EQ(expression_tree_dot(one_gene, "Q*aaaaa").find("root"), std::string::npos);

    // Rendering SVGs needs the Graphviz dot program, so without it only the DOT-text checks above
    // run.
    if (!on_path("dot")) GTEST_SKIP() << "dot is not installed (Debian package graphviz)";
    const TempDir dir;
    SolutionsRequest request;
    request.trees_dir = dir.file("trees");
    const Listing listed = list(dir, study_file(experiment), request);
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Pairs the k-th node title with the k-th node text, which assumes each node group holds one
    // of each in the same order.
    const auto labels = [&dir](const std::string& name) {
        const SvgDocument svg(read_file(dir.file("trees/" + name)));
        EXPECT_TRUE(svg.well_formed());
        const auto titles = svg.select("//svg:g[@class='node']/svg:title");
        const auto texts = svg.select("//svg:g[@class='node']/svg:text");
        std::map<std::string, std::string> by_node;
        for (std::size_t k = 0; k < titles.size() && k < texts.size(); ++k)
            by_node[titles[k]] = texts[k];
        return by_node;
    };
    // ROOT_PLUS_A draws as + over sqrt(a) and a: Q with its one operand in gene 0 and a lone
    // terminal in gene 1.
    EXPECT_EQ(labels("solution-1.svg"),
              (std::map<std::string, std::string>{
                  {"root", "+"}, {"g0_0", "Q"}, {"g0_1", "a"}, {"g1_0", "a"}}));
    EXPECT_EQ(labels("solution-2.svg"), (std::map<std::string, std::string>{{"root", "+"},
                                                                            {"g0_0", "Q"},
                                                                            {"g0_1", "*"},
                                                                            {"g0_2", "a"},
                                                                            {"g0_3", "a"},
                                                                            {"g1_0", "Q"},
                                                                            {"g1_1", "a"}}));
}

}  // namespace
}  // namespace gep
