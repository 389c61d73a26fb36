// Listing the perfect chromosomes of study files.
#include "solutions/solutions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "study/study_csv.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Rows of one seed whose first runs were solved by the given chromosomes.
std::string rows_solved_by(std::uint32_t seed, const std::vector<std::string>& chromosomes) {
    // Each seed gets RUN_COUNT rows; the first chromosomes.size() runs are written with 40, 1000
    // and their chromosome, and the rest with an empty field, 870 and ninety a's.
    std::string rows;
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        const bool solved = r < static_cast<std::int32_t>(chromosomes.size());
        rows += std::to_string(seed) + "," + std::to_string(r) + "," +
                (solved ? "40,1000," + chromosomes[r] : ",870," + std::string(90, 'a')) + "\n";
    }
    return rows;
}

// Seed 1 solves with reordered then target, seed 2 with target twice, so target is counted from 3
// runs and reordered from 1, and the listing sorts by that count.
TEST(Solutions, MostFrequentFirstWithTheExactCount) {
    // 5a^4 + 4a^3 + 3a^2 + 2a + 1 as 2a^4, 2a^4, a^4 + 2a^3, 2a^3 + 2a^2, (a + 1)^2 and 0, and
    // the same genes in another order. (Files hold nothing but perfect solved chromosomes.)
    const std::string target =
        chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"});
    // The last two genes are swapped; genes are summed, so the formula is the same and is also
    // Exact, yet the symbols differ and it is listed as a second solution.
    const std::string reordered =
        chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "-aa", "*++a/a/"});
    TempDir dir;
    write_file(dir.file("s.csv"), std::string(STUDY_CSV_HEADER) +
                                      rows_solved_by(1, {reordered, target}) +
                                      rows_solved_by(2, {target, target}));
    const std::vector<std::string> paths{dir.file("s.csv")};
    std::vector<FoundSolution> solutions;
    std::ostringstream err;
    ASSERT_TRUE(collect_solutions(paths, solutions, err)) << err.str();
    ASSERT_EQ(solutions.size(), 2u);
    EXPECT_EQ(solutions[0].symbols, target);
    EXPECT_EQ(solutions[0].runs, 3);
    EXPECT_EQ(solutions[0].formula.verdict, Verdict::Exact);
    EXPECT_EQ(solutions[1].symbols, reordered);
    EXPECT_EQ(solutions[1].runs, 1);
    EXPECT_EQ(solutions[1].formula.verdict, Verdict::Exact);
    std::ostringstream listing;
    write_solutions(solutions, listing);
    const std::string text = listing.str();
    // rfind with position 0 finds the text only at the start, so this checks that the listing
    // opens with the most frequent solution.
    EXPECT_EQ(text.rfind("solution 1, found by 3 runs\n  chromosome  " + target, 0), 0u) << text;
    // The summary counts the runs whose solution is exact over all solved runs: 3 + 1 of 4.
    EXPECT_EQ(text.substr(text.rfind("exact solutions")), "exact solutions: 4 of 4 solved runs\n");

    // A solved run whose chromosome has a function in a tail is no chromosome of this program.
    std::string tail_function(CHROMOSOME_LENGTH, 'a');
    // With a head of 7 each gene's tail spans positions 7 to 14, so position 10 puts a function
    // inside the first gene's tail.
    tail_function[10] = '+';
    write_file(dir.file("bad.csv"),
               std::string(STUDY_CSV_HEADER) + rows_solved_by(3, {target, tail_function}));
    const std::vector<std::string> bad{dir.file("bad.csv")};
    std::ostringstream refused;
    EXPECT_FALSE(collect_solutions(bad, solutions, refused));
    EXPECT_NE(refused.str().find("bad.csv line 3:"), std::string::npos) << refused.str();
}

// Three solutions as collect_solutions() hands them out: the target found by three runs, the
// target with its genes in another order and six a's (not on the cases) found by one run each.
class ThreeSolutions : public ::testing::Test {
  protected:
    // Builds the solutions directly, already in descending run order (3, 1, 1), and analysed
    // exactly as collect_solutions would, without reading a file.
    void SetUp() override {
        const std::string reordered =
            chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "-aa", "*++a/a/"});
        for (const auto& [chromosome, runs] :
             {std::pair{target_, 3}, std::pair{reordered, 1}, std::pair{six_a_, 1}}) {
            FoundSolution& solution = solutions_.emplace_back();
            solution.symbols = chromosome;
            solution.classic = true;
            solution.runs = runs;
            solution.formula = analyse_solution(symbols_of(chromosome));
        }
    }

    const std::string target_ =
        chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"});
    // Every gene a lone a, so the sum is 6*a: 6 at a = 1 where the target is 15.
    const std::string six_a_ = std::string(CHROMOSOME_LENGTH, 'a');
    std::vector<FoundSolution> solutions_;
};

// top limits only how many solutions are listed; the totals still cover all 5 solved runs, of
// which 4 (3 + 1) are exact and the six-a run is not.
TEST_F(ThreeSolutions, TopListsTheMostFrequentAndCountsAllRuns) {
    const struct {
        std::optional<std::size_t> top;
        std::size_t listed;
        const char* note;  // the line that says what was left out
    } cases[] = {
        {std::nullopt, 3, ""},
        {1, 1, "1 of 3 distinct solutions listed, the most frequent (--top sets how many)\n"},
        {2, 2, "2 of 3 distinct solutions listed, the most frequent (--top sets how many)\n"},
        {3, 3, ""},
        {10, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top ? std::to_string(*c.top) : "all");
        std::ostringstream listing;
        write_solutions(solutions_, listing, c.top);
        const std::string text = listing.str();
        std::vector<std::string> numbers;
        std::istringstream lines(text);
        // Keeps the "solution N" prefix of each heading to check that the listed solutions are
        // numbered 1 up to the limit, in order.
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("solution ", 0) == 0) numbers.push_back(line.substr(0, line.find(',')));
        }
        std::vector<std::string> expected;
        for (std::size_t n = 1; n <= c.listed; ++n)
            expected.push_back("solution " + std::to_string(n));
        EXPECT_EQ(numbers, expected) << text;
        EXPECT_EQ(text.rfind("solution 1, found by 3 runs\n  chromosome  " + target_, 0), 0u);
        // After the last blank line come the note on what was left out, present only when top is
        // below 3, and then the summary line.
        EXPECT_EQ(text.substr(text.rfind("\n\n") + 2),
                  std::string(c.note) + "exact solutions: 4 of 5 solved runs\n");

        // The JSON applies the same top to its list, while the distinct, solved and exact counts
        // stay totals.
        const auto json = nlohmann::json::parse(solutions_json(solutions_, c.top));
        EXPECT_EQ(json["solutions"].size(), c.listed);
        EXPECT_EQ(json["distinct_solutions"], 3);
        EXPECT_EQ(json["solved_runs"], 5);
        EXPECT_EQ(json["exact_solutions"], 4);
    }
}

// Each entry holds what the text shows of its solution, under the same names.
TEST_F(ThreeSolutions, JsonHoldsTheListingsFields) {
    const auto json = nlohmann::json::parse(solutions_json(solutions_));
    ASSERT_EQ(json["solutions"].size(), solutions_.size());
    for (std::size_t n = 0; n < solutions_.size(); ++n) {
        SCOPED_TRACE("solution " + std::to_string(n + 1));
        const FoundSolution& solution = solutions_[n];
        const auto& entry = json["solutions"][n];
        EXPECT_EQ(entry["number"], n + 1);
        EXPECT_EQ(entry["chromosome"], solution.symbols);
        EXPECT_EQ(entry["runs"], solution.runs);
        EXPECT_EQ(entry["expression"], solution.formula.infix);
        EXPECT_EQ(entry["simplified"], solution.formula.simplified);
        EXPECT_EQ(entry["verdict"], std::string(verdict_text(solution.formula.verdict)));
    }
    // An exact solution has no point of difference, so both differs_at and values are null; the
    // six-a entry holds a = 1 and both values as strings.
    const auto& exact = json["solutions"][0];
    EXPECT_TRUE(exact["differs_at"].is_null());
    EXPECT_TRUE(exact["values"].is_null());
    const auto& six_a = json["solutions"][2];
    EXPECT_EQ(six_a["chromosome"], six_a_);
    EXPECT_EQ(six_a["differs_at"], 1);
    EXPECT_EQ(six_a["values"], nlohmann::json({{"solution", "6"}, {"target", "15"}}));
    std::ostringstream listing;
    write_solutions(solutions_, listing);
    EXPECT_NE(listing.str().find("  verdict     not on the cases (first differs at a = 1: 6 where "
                                 "the target is 15)\n"),
              std::string::npos)
        << listing.str();
}

// Only the lowercase "solution-" prefix, a positive number without a leading zero and a final
// ".svg" is accepted; a partial suffix, another extension or a zero is refused.
TEST(TreeFileName, OnlyTheNamesTreesAreDrawnUnder) {
    EXPECT_EQ(tree_file_name(7), "solution-7.svg");
    const std::pair<const char*, bool> names[] = {
        {"solution-1.svg", true},
        {"solution-20.svg", true},
        {"solution-0.svg", false},
        {"solution-01.svg", false},
        {"solution-.svg", false},
        {"solution-x.svg", false},
        {"solution-1.svg.partial-9-0", false},
        {"Solution-1.svg", false},
        {"solution-1.png", false},
        {"notes.txt", false},
    };
    for (const auto& [name, drawn] : names)
        EXPECT_EQ(is_tree_file_name(name), drawn) << name;
}

}  // namespace
}  // namespace gep
