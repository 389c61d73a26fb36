// Listing the perfect chromosomes of study files.
#include "solutions/solutions.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "study/study_csv.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Rows of an experiment whose first runs were solved by the given chromosomes.
std::string rows_solved_by(std::uint32_t seed, const std::vector<std::string>& chromosomes) {
    std::string rows;
    for (std::int32_t r = 0; r < RUN_COUNT; ++r) {
        const bool solved = r < static_cast<std::int32_t>(chromosomes.size());
        rows += std::to_string(seed) + "," + std::to_string(r) + "," +
                (solved ? "40,1000," + chromosomes[r] : ",870," + std::string(90, 'a')) + "\n";
    }
    return rows;
}

TEST(Solutions, MostFrequentFirstWithTheirVerdictsAndTheExactCount) {
    // 5a^4 + 4a^3 + 3a^2 + 2a + 1 as 2a^4, 2a^4, a^4 + 2a^3, 2a^3 + 2a^2, (a + 1)^2 and 0.
    const std::string target =
        chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"});
    const std::string six_a(CHROMOSOME_LENGTH, 'a');
    TempDir dir;
    write_file(dir.file("s.csv"), std::string(STUDY_CSV_HEADER) +
                                      rows_solved_by(1, {six_a, target}) +
                                      rows_solved_by(2, {target, target}));
    const std::vector<std::string> paths{dir.file("s.csv")};
    std::vector<FoundSolution> solutions;
    std::ostringstream err;
    ASSERT_TRUE(collect_solutions(paths, solutions, err)) << err.str();
    ASSERT_EQ(solutions.size(), 2u);
    EXPECT_EQ(std::string(solutions[0].chromosome.begin(), solutions[0].chromosome.end()), target);
    EXPECT_EQ(solutions[0].runs, 3);
    EXPECT_EQ(solutions[0].formula.verdict, Verdict::Exact);
    EXPECT_EQ(solutions[1].runs, 1);
    EXPECT_EQ(solutions[1].formula.infix, "a + a + a + a + a + a");
    EXPECT_EQ(solutions[1].formula.verdict, Verdict::NotOnTheCases);
    std::ostringstream listing;
    write_solutions(solutions, listing);
    const std::string text = listing.str();
    EXPECT_EQ(text.rfind("solution 1, found by 3 runs\n  chromosome  " + target, 0), 0u) << text;
    EXPECT_NE(text.find("first differs at a = 1: 6 where the target is 15"), std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.rfind("exact solutions")), "exact solutions: 3 of 4 solved runs\n");

    // A solved run whose chromosome has a function in a tail is no chromosome of this program.
    std::string tail_function = six_a;
    tail_function[10] = '+';
    write_file(dir.file("bad.csv"),
               std::string(STUDY_CSV_HEADER) + rows_solved_by(3, {target, tail_function}));
    const std::vector<std::string> bad{dir.file("bad.csv")};
    std::ostringstream refused;
    EXPECT_FALSE(collect_solutions(bad, solutions, refused));
    EXPECT_NE(refused.str().find("bad.csv line 3:"), std::string::npos) << refused.str();
}

}  // namespace
}  // namespace gep
