// Chromosomes of experiments other than the classic one as exact formulas, node by node.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "solutions/experiment_formula.hpp"

namespace gep {
namespace {

// Every function of the library, each as exact algebra or as a named function, with the nodes
// whose operands are numbers the engine fails on failing the whole formula.
TEST(ExperimentFormula, EachFunctionReadsAsWrittenAndSimplifiesByItsMeaning) {
    const struct {
        std::string gene;  // head 7
        std::string infix;
        std::string simplified;  // or, for a formula that fails for every a, the failing node
        bool fails = false;
    } cases[] = {
        {"Qa", "Q(a)", "sqrt(a)"},
        {"*QQaa", "Q(a)*Q(a)", "a"},
        {"Q*aa", "Q(a*a)", "sqrt(a^2)"},  // |a|: not a, as a negative a shows
        {"Q--/aaaa", "Q(a-a-a/a)", "Q(a-a-a/a)", true},
        {"Fa", "F(a)", "floor(a)"},
        {"F/aa", "F(a/a)", "1"},
        {"T+aa", "T(a+a)", "ceil(2*a)"},
        {"T/a+aa", "T(a/(a+a))", "1"},
        {"FTa", "F(T(a))", "ceil(a)"},
        {"FE/a+aa", "F(E(a/(a+a)))", "1"},  // e^(1/2) is 1.65
        {"FQ+//aaaa", "F(Q(a/a+a/a))", "1"},
        {"Ea", "E(a)", "exp(a)"},
        {"ELa", "E(L(a))", "a"},
        {"La", "L(a)", "log(a)"},
        {"L-aa", "L(a-a)", "L(a-a)", true},
        {"%*aaa", "a*a%a", "rem(a^2, a)"},  // 0 only for whole a; the engine fails elsewhere
        {"%+///aaaaaa", "(a/a+a/a)%(a/a)", "0"},
        {"%/-aaaa", "a/a%(a-a)", "a/a%(a-a)", true},
        {"%//a+aaaa", "a/(a+a)%(a/a)", "a/(a+a)%(a/a)", true},  // 1/2 is not whole
        {"Paa", "P(a,a)", "a^a"},
        {"P*/aaaa", "P(a*a,a/a)", "a^2"},
        {"P--aaaa", "P(a-a,a-a)", "1"},  // 0^0 is 1 to the engine
        {"P--aa-/aaaa", "P(a-a,a-a-a/a)", "P(a-a,a-a-a/a)", true},
        {"/a-aa", "a/(a-a)", "a/(a-a)", true},
        {"-a*aa", "a-a*a", "-a^2 + a"},
        {"/a*aa", "a/(a*a)", "1/a"},
        {"+-aa/aa", "a-a/a+a", "2*a - 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gene);
        const Fixture made = fixture("QFTEL*/%P+-", 7, {c.gene});
        EXPECT_EQ(expressed_infix(made.experiment, made.chromosome), c.infix);
        const ExperimentFormula built = experiment_formula(made.experiment, made.chromosome);
        ASSERT_EQ(built.formula.has_value(), !c.fails);
        if (c.fails) {
            EXPECT_EQ(built.fails_at, c.simplified);
            const SolutionFormula analysed =
                analyse_solution(made.experiment, made.chromosome, std::nullopt);
            EXPECT_EQ(analysed.verdict, Verdict::Undefined);
            EXPECT_EQ(analysed.simplified, "undefined: fails for every a at " + c.simplified);
        } else {
            EXPECT_EQ(formula_text(*built.formula), c.simplified);
        }
    }
}

TEST(ExperimentFormula, GenesAreJoinedByPlusAndOnlyWellFormedChromosomesRead) {
    const Fixture made = fixture("+Q", 3, {"Qa", "+aa", "a"});
    EXPECT_EQ(expressed_infix(made.experiment, made.chromosome), "Q(a) + a+a + a");
    EXPECT_EQ(formula_text(*experiment_formula(made.experiment, made.chromosome).formula),
              "3*a + sqrt(a)");
    std::string tail_function = made.chromosome;
    tail_function[4] = '+';
    std::string root_changed = made.chromosome;
    root_changed[0] = '*';
    for (const std::string& chromosome : {tail_function, made.chromosome.substr(1), root_changed}) {
        SCOPED_TRACE(chromosome);
        EXPECT_THROW(expressed_infix(made.experiment, chromosome), std::invalid_argument);
    }
}

}  // namespace
}  // namespace gep
