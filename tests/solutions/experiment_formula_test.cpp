// Verdicts for chromosomes of experiments other than the classic one.
#include "solutions/experiment_formula.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "study_support.hpp"

namespace gep {
namespace {

// Each row builds a head-5 experiment whose cases are given outright rather than taken from the
// engine, so a row can miss its cases. The witness and both values are expected only where the
// verdict names a difference.
TEST(AnalyseExperimentSolution, JudgesOnTheCasesAsTheEngineScoresThenAgainstTheTarget) {
    const struct {
        const char* name;
        std::string functions;
        std::vector<std::string> genes;  // head 5
        std::vector<ExperimentCase> cases;
        // With no target, only the check on the cases remains, and passing it gives OnTheCases.
        std::optional<std::string> target;
        Verdict verdict;
        // The point where solution and target part in these one-variable rows. solution_value and
        // target_value are the two results there as text, with "undefined" where the chromosome
        // fails, as log at -1.
        std::optional<double> differs_at;
        std::string solution_value;
        std::string target_value;
    } cases[] = {
        {"exact on fractional and negative cases",
         "*+",
         {"*aa"},
         {{-1.5, 2.25}, {0.5, 0.25}, {3, 9}},
         "a^2",
         Verdict::Exact,
         std::nullopt,
         "",
         ""},
        {"genes joined",
         "+Q",
         {"Qa", "a"},
         {{0.25, 0.75}, {4, 6}},
         "a+sqrt(a)",
         Verdict::Exact,
         std::nullopt,
         "",
         ""},
        {"within the engine's rounding",
         "Q*+",
         {"*QQaa"},
         {{2, 2}, {3, 3}},
         "a",
         Verdict::Exact,
         std::nullopt,
         "",
         ""},
        {"a rational function off the cases",
         "*+",
         {"***aaaa"},
         {{-1, 1}, {0, 0}, {1, 1}},
         "a^2",
         Verdict::OnlyOnTheCases,
         2,
         "16",
         "4"},
        {"a pole is no witness; the next whole a where both differ is",
         "/-",
         {"/a-a/aa"},
         {{2, 2}, {0.5, -1}},
         "2*a-2",
         Verdict::OnlyOnTheCases,
         3,
         "3/2",
         "4"},
        {"floor parts from a at a half",
         "F+",
         {"Fa"},
         {{1, 1}, {2, 2}, {3, 3}},
         "a",
         Verdict::OnlyOnTheCases,
         0.5,
         "0",
         "0.5"},
        {"a square's root parts from a below 0",
         "Q*+",
         {"Q*aa"},
         {{1, 1}, {2, 2}},
         "a",
         Verdict::OnlyOnTheCases,
         -1,
         "1",
         "-1"},
        {"equal, but not shown",
         "T+",
         {"Ta"},
         {{1, 1}, {2, 2}},
         "-floor(-a)",
         Verdict::Undecided,
         std::nullopt,
         "",
         ""},
        {"misses a case",
         "+*",
         {"+aa"},
         {{1, 2}, {2.5, 5}, {3, 7}},
         std::nullopt,
         Verdict::NotOnTheCases,
         3,
         "6",
         "7"},
        {"a hair off is a miss",
         "+*",
         {"+aa"},
         {{0.1, 0.2}, {1, 2.0000001}},
         "2*a",
         Verdict::NotOnTheCases,
         1,
         "2",
         "2.0000001"},
        {"fails at a case",
         "L+",
         {"La"},
         {{1, 0}, {-1, 0}},
         "log(a)",
         Verdict::NotOnTheCases,
         -1,
         "undefined",
         "0"},
        {"no target",
         "*+",
         {"*aa"},
         {{0.5, 0.25}},
         std::nullopt,
         Verdict::OnTheCases,
         std::nullopt,
         "",
         ""},
    };
    // ***aaaa is a^4, equal to a^2 at -1, 0 and 1, and 16 against 4 at a = 2. /a-a/aa is a/(a-1),
    // equal to 2a-2 at 2 and 0.5; the pole at a = 1 is no witness, and at 3 it gives 3/2 against
    // 4. Q*aa is sqrt(a*a), 1 against -1 at a = -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The genes are padded with a to the gene length, and the cases of the row replace the
        // fixture's default single case.
        const Fixture made = fixture(c.functions, 5, c.genes, c.cases);
        std::optional<GiNaC::ex> target;
        // An absent target stays nullopt and is passed on as such.
        if (c.target) target = parse_target(*c.target);
        const SolutionFormula formula = analyse_solution(made.experiment, made.chromosome, target);
        // Comparing the verdicts as text gives a readable failure, with the simplified form
        // streamed beside it.
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict)) << formula.simplified;
        EXPECT_EQ(formula.differs_at_point, c.differs_at);
        // In these one-variable rows the witness is expected in differs_at_point, and differs_at
        // is expected to stay empty.
        EXPECT_FALSE(formula.differs_at.has_value());
        EXPECT_EQ(formula.solution_value, c.solution_value);
        EXPECT_EQ(formula.target_value, c.target_value);
    }
}

// Under linear scaling the formula is A + B (the chromosome's), A and B its fit on the cases:
// judged with them exact, shown with them.
TEST(AnalyseExperimentSolution, AScaledChromosomeIsJudgedAsItsFittedLine) {
    // The cases lie on 2.5a + 7: 1 gives 9.5 and 4 gives 17. The gene a+a is 2a, so the fit B =
    // 2.5 / 2 = 1.25 with A = 7 reproduces every case.
    const std::vector<ExperimentCase> line{{1, 9.5}, {2, 12}, {3, 14.5}, {4, 17}};
    const struct {
        const char* name;
        std::vector<std::string> genes;
        std::vector<ExperimentCase> cases;
        std::string target;
        Verdict verdict;
        std::string infix;
        // Whether the fitted line equals the target as an affine image. It is compared only when
        // the verdict is not NotOnTheCases, so the nullopt given in a NotOnTheCases row is never
        // read.
        std::optional<bool> affine = true;
    } rows[] = {
        // 2a fitted: B = 1.25, A = 7.
        {"the target's line", {"+aa"}, line, "2.5*a+7", Verdict::Exact, "7 + 1.25*(a+a)"},
        {"another line on the same cases",
         {"+aa"},
         line,
         "2.5*a+7+(a-1)*(a-2)*(a-3)*(a-4)",
         Verdict::OnlyOnTheCases,
         "7 + 1.25*(a+a)",
         false},
        {"a square is no line", {"*aa"}, line, "2.5*a+7", Verdict::NotOnTheCases, "", std::nullopt},
        // A and B off the target's 1.9 and 1.2 in their last bits.
        {"the target's constants up to rounding",
         {"*aa"},
         {{0.5, 2.2}, {1, 3.1}, {1.5, 4.6}, {2, 6.7}, {3, 12.7}},
         "1.2*a^2+1.9",
         Verdict::ExactUpToConstants,
         ""},
        // A target that misses the cases: the line's A is 7, the target's 8.
        {"another intercept", {"+aa"}, line, "2.5*a+8", Verdict::OnlyOnTheCases, "7 + 1.25*(a+a)"},
        {"a square against a line",
         {"*aa"},
         {{1, 1}, {2, 4}, {-1, 1}},
         "2.5*a+7",
         Verdict::OnlyOnTheCases,
         "0 + 1*(a*a)",
         false},
        // A constant output: B = 0 and A the mean of the targets, 13.25.
        {"a constant", {"/aa"}, line, "2.5*a+7", Verdict::NotOnTheCases, "13.25 + 0*(a/a)"},
        {"a constant on constant cases",
         {"/aa"},
         {{1, 3}, {2, 3}},
         "3",
         Verdict::Exact,
         "3 + 0*(a/a)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture made = fixture("+*/", 3, row.genes, row.cases);
        // Linear scaling is switched on after the fixture is built, so the cases themselves are
        // the row's own, unscaled targets.
        made.experiment.linear_scaling = true;
        const SolutionFormula formula =
            analyse_solution(made.experiment, made.chromosome, parse_target(row.target));
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(row.verdict)) << formula.simplified;
        // An empty infix in a row means the printed form goes unchecked.
        if (!row.infix.empty()) {
            EXPECT_EQ(formula.infix, row.infix);
        }
        if (formula.verdict != Verdict::NotOnTheCases) {
            EXPECT_EQ(formula.affine_in_target, row.affine);
        }
    }
}

// Nested powers and every other function: printed with the parentheses the nesting needs and
// judged against the target by what the formula is, never by a reduction that changed it.
TEST(AnalyseExperimentSolution, NestedFunctionsPrintAndAreJudgedAsTheyCompute) {
    // (a^a)^a at a = 2 is 4^2 = 16 against a^a = 4. At a = 3 it is 27^3 = 19683 against a^(a^a) =
    // 3^27 = 7625597484987. Against a^(2a) it ties at a = 2 (16 both) and parts at 3, 19683
    // against 729, so that row's witness is 3.
    const struct {
        std::string gene;  // head 7, functions QFTEL*/%P+-
        std::string target;
        std::string simplified;
        Verdict verdict;
        std::optional<double> differs_at = std::nullopt;
        std::string solution_value = "";
        std::string target_value = "";
        // The points at which the engine's values become the cases: 1, 2 and 3 unless a row gives
        // its own.
        std::vector<double> points = {1, 2, 3};
    } cases[] = {
        // (a^a)^a is a^(a^2), neither a^a nor a^(a^a).
        {"PPaaa", "a^a", "(a^a)^a", Verdict::OnlyOnTheCases, 2, "16", "4"},
        {"PPaaa", "(a^a)^a", "(a^a)^a", Verdict::Exact},
        {"PPaaa", "a^(a^a)", "(a^a)^a", Verdict::OnlyOnTheCases, 3, "19683", "7625597484987"},
        {"PPaaa", "a^(2*a)", "(a^a)^a", Verdict::OnlyOnTheCases, 3, "19683", "729"},
        {"PPaaa", "a^(a^2)", "(a^a)^a", Verdict::Undecided},
        // sqrt(a^(2a)) is |a|^a: real at a = -1 as the engine's power is, and 1 there, not -1.
        {"PP/a+a+aaaa", "a^a", "sqrt(a^(2*a))", Verdict::OnlyOnTheCases, -1, "1", "-1"},
        {"PaPaa", "a^(a^a)", "a^(a^a)", Verdict::Exact},
        {"PaPaa", "(a^a)^a", "a^(a^a)", Verdict::OnlyOnTheCases, 3, "7625597484987", "19683"},
        {"PPaPaaa", "a^a", "((a^a)^a)^a", Verdict::OnlyOnTheCases, 2, "256", "4"},
        {"*aPPaaa", "a*a^a", "a*(a^a)^a", Verdict::OnlyOnTheCases, 2, "32", "8"},
        {"+PPPaaaaa", "2*a^a", "(a^a)^a + a^a", Verdict::OnlyOnTheCases, 2, "20", "8"},
        {"PP+/aaaaa", "1", "1", Verdict::Exact},  // (a/a)^a, then to the power 2a
        {"PPPaaaa", "a^(a^(a+1))", "(a^a)^(a^a)", Verdict::Undecided},
        {"P/aa+aaa", "2^(-a)", "(1/2)^a", Verdict::Undecided},
        {"Pa+a/aa", "a^(a+1)", "a*a^a", Verdict::Exact},
        {"P+aaa", "2^a*a^a", "(2*a)^a", Verdict::Undecided},
        {"P*aaa", "a^(2*a)", "(a^2)^a", Verdict::OnlyOnTheCases, -0.5, "2", "-2"},
        {"P-aa*aaaa", "(a-a^2)^a", "(-a^2 + a)^a", Verdict::Exact, std::nullopt, "", "", {2, 3}},
        // exp and log
        {"EPaa", "exp(a)^a", "exp(a^a)", Verdict::OnlyOnTheCases, 3, "532048240601.79865",
         "8103.083927575384"},  // e^4 both at a = 2
        {"PEaa", "exp(a^2)", "exp(a)^a", Verdict::Undecided},
        {"ELa", "a", "a", Verdict::Exact},
        {"LEa", "a", "log(exp(a))", Verdict::Exact},  // over the reals, where the engine computes
        // Both are defined for a > 0 only, and there they are equal.
        {"LPaa", "a*log(a)", "log(a^a)", Verdict::Exact},
        {"PaLa", "log(a)^a", "a^log(a)", Verdict::OnlyOnTheCases, 1, "1", "0"},
        // roots
        {"QQa", "sqrt(sqrt(a))", "a^(1/4)", Verdict::Exact},
        {"QPaa", "a^(a/2)", "sqrt(a^a)", Verdict::OnlyOnTheCases, -2, "0.5", "-0.5"},
        {"PQaa", "sqrt(a^a)", "sqrt(a)^a", Verdict::Undecided},
        {"PaQa", "a^sqrt(a)", "a^sqrt(a)", Verdict::Exact},
        // floor, ceil and rem
        {"FPaa", "a^a", "floor(a^a)", Verdict::OnlyOnTheCases, -2, "0", "0.25"},
        {"TPa/aa", "a", "ceil(a)", Verdict::OnlyOnTheCases, 0.5, "1", "0.5"},
        {"%Paaa", "0", "rem(a^a, a)", Verdict::Undecided},
        {"P%aaa", "0", "rem(a, a)^a", Verdict::Undecided},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gene + " against " + c.target);
        Fixture made = fixture("QFTEL*/%P+-", 7, {c.gene});
        // engine_cases replaces the fixture's default case with the engine's own outputs at the
        // points, so every chromosome hits its cases.
        made.experiment.cases = engine_cases(made, c.points);
        const SolutionFormula formula =
            analyse_solution(made.experiment, made.chromosome, parse_target(c.target));
        // The simplified form is checked on every row, so the printed nesting, such as (a^a)^a
        // against a^(a^a), is part of each expectation.
        EXPECT_EQ(formula.simplified, c.simplified);
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict));
        EXPECT_EQ(formula.differs_at_point, c.differs_at);
        EXPECT_EQ(formula.solution_value, c.solution_value);
        EXPECT_EQ(formula.target_value, c.target_value);
    }
}

// The classic experiment given its own target reads its chromosomes as the classic listing does.
TEST(AnalyseExperimentSolution, AgreesWithTheClassicAnalysisOnClassicChromosomes) {
    // A default experiment given only the classic target. Each chromosome has six genes, as
    // with_five_a builds them: the gene under test followed by five genes of a alone.
    Experiment classic;
    classic.target = "5*a^4+4*a^3+3*a^2+2*a+1";
    const GiNaC::ex target = parse_target(*classic.target);
    const auto with_five_a = [](const std::string& gene) {
        return chromosome_of({gene, "a", "a", "a", "a", "a"});
    };
    for (const std::string& chromosome :
         {chromosome_of({"+******", "+******", "+*****+", "+*+*+**", "*++a/a/", "-aa"}),
          with_five_a("a"), with_five_a("/a*aa"), with_five_a("-a*aa"), with_five_a("+*a-aa/")}) {
        SCOPED_TRACE(chromosome);
        // The classic overload takes the symbols alone. The experiment overload must agree with it
        // on the infix, the simplified form, the verdict and the text of the difference point.
        const SolutionFormula classic_formula = analyse_solution(symbols_of(chromosome));
        const SolutionFormula formula = analyse_solution(classic, chromosome, target);
        EXPECT_EQ(formula.infix, classic_formula.infix);
        EXPECT_EQ(formula.simplified, classic_formula.simplified);
        EXPECT_EQ(formula.verdict, classic_formula.verdict);
        EXPECT_EQ(difference_point_text(formula), difference_point_text(classic_formula));
    }
}

// A chromosome of one or more genes judged against a target: the verdict, the simplified form
// and, where the verdict names one, the witness and both values there.
struct VerdictCase {
    const char* name;
    // One character per variable. Each point lists its values in this order, and the same string
    // tells parse_target which names are variables.
    std::string variables;
    // Each constant pairs a gene character with its value, as {'k', 0.1}, and the formula reads it
    // by that decimal value.
    std::vector<ExperimentConstant> constants;
    std::string functions;
    std::vector<std::string> genes;  // head 7
    // Each point gives one case, whose target several fills with the engine's value there.
    std::vector<std::vector<double>> points;
    std::string target;
    Verdict verdict;
    std::string simplified;
    std::string differs_at = "";  // as the listing names the point
    // These are the values as the formula reports them: exact rationals such as 1000001/10000000
    // where a constant is read exactly, decimals otherwise.
    std::string solution_value = "";
    std::string target_value = "";
};

// An empty differs_at asserts that no witness point is given, streaming the place text if one
// appears. Otherwise the place text and both values must match.
void expect_verdict(const VerdictCase& c) {
    SCOPED_TRACE(c.name);
    const Fixture made = several(c.variables, c.constants, c.functions, c.genes, c.points);
    const SolutionFormula formula =
        analyse_solution(made.experiment, made.chromosome, parse_target(c.target, c.variables));
    EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict));
    EXPECT_EQ(formula.simplified, c.simplified);
    if (c.differs_at.empty()) {
        EXPECT_FALSE(formula.differs_at_point.has_value()) << difference_place_text(formula);
    } else {
        EXPECT_EQ(difference_place_text(formula), c.differs_at);
        EXPECT_EQ(formula.solution_value, c.solution_value);
        EXPECT_EQ(formula.target_value, c.target_value);
    }
}

// Recovery is symbolic identity: what counts is the formula, not how it was written, and a
// formula that only fits the cases is told apart at a point named by every variable.
TEST(RecoveryVerdict, IsSymbolicIdentityInEveryVariable) {
    // None of these points is 0, so x/x and -1/x are defined at every case.
    const std::vector<std::vector<double>> one{{-0.9}, {-0.3}, {0.2}, {0.7}, {1.5}};
    const std::vector<std::vector<double>> two{{0.1, 0.9}, {0.4, -0.6}, {-0.8, 0.3}, {1.2, 2}};
    // On the diagonal x equals y, so x^2 and x*y agree at every case. Only a point off it tells
    // them apart: at x = 1, y = 0 they give 1 against 0.
    const std::vector<std::vector<double>> diagonal{{1, 1}, {2, 2}, {-1, -1}, {0.5, 0.5}};
    // Constant rows check reading by value. k = 0.1000001 gives 1000001*x/10000000, which parts
    // from x/10 at x = 1 as 1000001/10000000 against 1/10. With 2 = 2 and h = -0.5, 2y - 0.5x
    // prints as (-x + 4*y)/2.
    const VerdictCase cases[] = {
        {"sin^2 + cos^2 is 1",
         "x",
         {},
         "+*SC",
         {"+**SSCCxxxx"},
         one,
         "1",
         Verdict::Exact,
         "cos(x)^2 + sin(x)^2",
         "",
         "",
         ""},
        {"log(exp(x)) is x over the reals",
         "x",
         {},
         "+EL",
         {"+LxExxxx"},
         one,
         "2*x",
         Verdict::Exact,
         "x + log(exp(x))",
         "",
         "",
         ""},
        {"exp(y*log(x)) is x^y where log(x) is defined",
         "xy",
         {},
         "*EL",
         {"E*yLxxxx"},
         {{0.2, 0.5}, {0.7, 1.3}, {1.5, 0.4}, {0.9, 2}},
         "x^y",
         Verdict::Exact,
         "exp(y*log(x))",
         "",
         "",
         ""},
        {"x/x is 1 where defined",
         "x",
         {},
         "+/",
         {"/xx"},
         one,
         "1",
         Verdict::Exact,
         "1",
         "",
         "",
         ""},
        {"the order of factors does not matter",
         "xy",
         {},
         "*+",
         {"*yx"},
         two,
         "x*y",
         Verdict::Exact,
         "x*y",
         "",
         "",
         ""},
        {"an angle sum expanded",
         "xy",
         {},
         "+*SC",
         {"+**SCCSxyxy"},
         two,
         "sin(x+y)",
         Verdict::Exact,
         "cos(x)*sin(y) + cos(y)*sin(x)",
         "",
         "",
         ""},
        {"twice sin x cos y",
         "xy",
         {},
         "+*SC",
         {"*SCxy", "*SCxy"},
         two,
         "2*sin(x)*cos(y)",
         Verdict::Exact,
         "2*cos(y)*sin(x)",
         "",
         "",
         ""},
        {"x^2 fits x*y only where x = y",
         "xy",
         {},
         "*+",
         {"*xx"},
         diagonal,
         "x*y",
         Verdict::OnlyOnTheCases,
         "x^2",
         "x = 1, y = 0",
         "1",
         "0"},
        {"sin x is x only at 0",
         "x",
         {},
         "+S",
         {"x"},
         {{0}},
         "sin(x)",
         Verdict::OnlyOnTheCases,
         "x",
         "x = 1",
         "1",
         "0.8414709848078965"},
        {"a constant by its value",
         "x",
         {{'k', 0.1}},
         "*+",
         {"*kx"},
         one,
         "x/10",
         Verdict::Exact,
         "x/10",
         "",
         "",
         ""},
        {"a constant read as the decimal it is",
         "xy",
         {{'2', 2}, {'h', -0.5}},
         "*+",
         {"*2y", "*hx"},
         two,
         "2*y - 0.5*x",
         Verdict::Exact,
         "(-x + 4*y)/2",
         "",
         "",
         ""},
        {"a constant a hair off",
         "x",
         {{'k', 0.1000001}},
         "*+",
         {"*kx"},
         one,
         "x/10",
         Verdict::OnlyOnTheCases,
         "1000001*x/10000000",
         "x = 1",
         "1000001/10000000",
         "1/10"},
        {"minus and inverse",
         "x",
         {},
         "+NI",
         {"NIx"},
         one,
         "-1/x",
         Verdict::Exact,
         "-1/x",
         "",
         "",
         ""},
        {"the inverse of a difference",
         "xy",
         {},
         "-I",
         {"I-xy"},
         two,
         "1/(y-x)",
         Verdict::OnlyOnTheCases,
         "1/(x - y)",
         "x = 1, y = 0",
         "1",
         "-1"},
    };
    // expect_verdict traces each row by name, so a failure points to its row.
    for (const VerdictCase& c : cases)
        expect_verdict(c);
}

// A verdict holds where the chromosome (as the engine computes it) and the target are both
// defined: no simplification may widen the formula's domain into a witness, and a witness
// differs in exact arithmetic, not only after rounding. Rules that hold where both sides are
// defined (the logarithms of a product's factors, products of exponentials) count for exact.
TEST(RecoveryVerdict, HoldsWhereBothAreDefinedAndDiffersOnlyExactly) {
    const std::vector<std::vector<double>> one{{-0.9}, {-0.3}, {0.2}, {0.7}, {1.5}};
    // Positive points only, for rows where log(x) or sqrt(x) must be defined at every case for the
    // engine to hit it.
    const std::vector<std::vector<double>> positive{{0.2}, {0.7}, {1.5}};
    // log(x^2) and 2 log(x) agree at the positive x where both are defined, hence Exact. Against
    // log(x), at x = 2 it gives 1.3862943611198906, twice 0.6931471805599453. exp(x)^2 is exp(2x),
    // 7.38905609893065 against e at x = 1.
    const VerdictCase cases[] = {
        {"0 to a power at least 1 is 0",
         "x",
         {},
         "+*PSE-",
         {"*xx", "PS--Exxxx"},
         one,
         "x^2",
         Verdict::Exact,
         "x^2"},
        {"a constant written with an exponent reads as its decimals",
         "x",
         {{'k', 0.0001}},
         "*+",
         {"*xk"},
         one,
         "0.0001*x",
         Verdict::Exact,
         "x/10000"},
        {"a small constant of two variables",
         "xy",
         {{'g', 6.674e-11}},
         "*+",
         {"**ygx"},
         {{0.1, 0.9}, {0.4, -0.6}, {-0.8, 0.3}, {1.2, 2}},
         "6.674e-11*x*y",
         Verdict::Exact,
         "3337*x*y/50000000000000"},
        {"exp(log(x)) is no witness where log fails",
         "x",
         {},
         "+EL",
         {"ELx"},
         positive,
         "sqrt(x^2)",
         Verdict::Undecided,
         "x"},
        {"sqrt(x)*sqrt(x) is no witness where sqrt fails",
         "x",
         {},
         "*Q",
         {"*QQxx"},
         positive,
         "sqrt(x^2)",
         Verdict::Undecided,
         "x"},
        {"cos of a complex root is no value of the engine's",
         "x",
         {},
         "+CQ",
         {"CQx"},
         positive,
         "cos(sqrt(abs(x)))",
         Verdict::Undecided,
         "cos(sqrt(x))"},
        {"floor(exp(-exp(-49))) is 0, though 1 in doubles",
         "x",
         {},
         "+*FEN",
         {"x", "FENEN*xx"},
         one,
         "x",
         Verdict::Undecided,
         "x + floor(exp(-exp(-x^2)))"},
        {"the log of a product is the sum of its factors' logs",
         "x",
         {{'1', 1}},
         "+*L",
         {"L*++x1*1xx"},
         positive,
         "log(x+1)+log(x^2+1)",
         Verdict::Exact,
         "log(x^3 + x^2 + x + 1)"},
        {"a product of exponentials",
         "x",
         {{'1', 1}},
         "*E",
         {"*EEx1"},
         one,
         "exp(x+1)",
         Verdict::Exact,
         "exp(1)*exp(x)"},
        {"logs of numbers that cancel",
         "x",
         {{'h', 0.5}, {'2', 2}},
         "+QL",
         {"Lh", "L2", "Qx"},
         positive,
         "sqrt(x)",
         Verdict::Exact,
         "log(1/2) + log(2) + sqrt(x)"},
        {"log(x^2) is 2 log(x) where both are defined",
         "x",
         {},
         "+*L",
         {"L*xx"},
         positive,
         "2*log(x)",
         Verdict::Exact,
         "log(x^2)"},
        {"but not log(x)",
         "x",
         {},
         "+*L",
         {"L*xx"},
         positive,
         "log(x)",
         Verdict::OnlyOnTheCases,
         "log(x^2)",
         "x = 2",
         "1.3862943611198906",
         "0.6931471805599453"},
        {"exp(x)^2 is not exp(x^2)",
         "x",
         {},
         "*E",
         {"*EExx"},
         one,
         "exp(x^2)",
         Verdict::OnlyOnTheCases,
         "exp(2*x)",
         "x = 1",
         "7.38905609893065",
         "2.718281828459045"},
    };
    for (const VerdictCase& c : cases)
        expect_verdict(c);
}

// A power of numbers too large to compute exactly, though the engine's double is 0: x plus
// (1/2)^(2^256) is x to the engine, which hits every case.
Fixture tiny_power_solution() {
    // Constants h = 0.5, 2 and 8 = 256 make the second term h to the power 2^256. The cases at x =
    // 1 and x = 2 take the engine's values there.
    return several("x", {{'h', 0.5}, {'2', 2}, {'8', 256}}, "+P", {"+xPhP28"}, {{1}, {2}});
}

TEST(RecoveryVerdict, ExactArithmeticPastItsBoundsIsUndecided) {
    const Fixture made = tiny_power_solution();
    // The expressed infix keeps each power as P(base, exponent) with constants by their symbols,
    // unevaluated.
    EXPECT_EQ(expressed_infix(made.experiment, made.chromosome), "x+P(h,P(2,8))");
    const SolutionFormula judged =
        analyse_solution(made.experiment, made.chromosome, parse_target("x", "x"));
    EXPECT_EQ(verdict_text(judged.verdict), "undecided");
    // rfind from position 0 returning 0 checks that the simplified text begins with the message.
    EXPECT_EQ(judged.simplified.rfind("not simplified: beyond the bounds of exact arithmetic", 0),
              0u)
        << judged.simplified;
    const SolutionFormula without_target =
        analyse_solution(made.experiment, made.chromosome, std::nullopt);
    // With no target only the cases are checked, and the engine hits them. So the verdict is on
    // the cases despite the same power beyond exact arithmetic.
    EXPECT_EQ(verdict_text(without_target.verdict), "on the cases");
    // (x+y+z+1)^500 expanded would take 22 million terms and gigabytes.
    const Fixture power_of_sum =
        several("xyz", {{'1', 1}, {'5', 500}}, "+P", {"P+5++xyz1"}, {{0, 0, 0}, {0.001, 0, 0}});
    const SolutionFormula expansion = analyse_solution(
        power_of_sum.experiment, power_of_sum.chromosome, parse_target("x+y+z", "xyz"));
    EXPECT_EQ(verdict_text(expansion.verdict), "undecided");
    // The message names the term bound that stopped the expansion.
    EXPECT_NE(expansion.simplified.find("an expansion of more than 100000 terms"),
              std::string::npos)
        << expansion.simplified;
    // Still a miss where the engine misses a case.
    Fixture missing = tiny_power_solution();
    // The engine gives 2 at x = 2, since its power term is 0 there. A target of 3 is therefore
    // missed at the second case, whose point is x = 2.
    missing.experiment.cases[1].target = 3;
    const SolutionFormula missed =
        analyse_solution(missing.experiment, missing.chromosome, parse_target("x", "x"));
    EXPECT_EQ(verdict_text(missed.verdict), "not on the cases");
    EXPECT_EQ(missed.differs_at_point, 2);
}

// The checks on the cases read every variable: a miss names the whole case, and the formula is
// held to the engine's values there.
TEST(RecoveryVerdict, CasesAreReadWithEveryVariable) {
    // several fills the targets with the engine's x - y: 2 at (3, 1) and 3 at (5, 2).
    Fixture made = several("xy", {}, "*+-", {"-xy"}, {{3, 1}, {5, 2}});
    made.experiment.cases[1].target = 4;  // 5 - 2 is 3
    const SolutionFormula missed =
        analyse_solution(made.experiment, made.chromosome, parse_target("x-y", "xy"));
    EXPECT_EQ(verdict_text(missed.verdict), "not on the cases");
    // The place names every variable of the missed case, not only the first.
    EXPECT_EQ(difference_place_text(missed), "x = 5, y = 2");
    EXPECT_EQ(missed.solution_value, "3");
    EXPECT_EQ(missed.target_value, "4");

    made = several("xy", {}, "*+-", {"-xy"}, {{3, 1}, {5, 2}});
    // At the first case (3, 1), y - x is -2 where the engine's x - y gives 2.
    EXPECT_EQ(engine_disagreement(made.experiment, made.chromosome, parse_target("y-x", "xy")),
              "-2 at x = 3, y = 1 where the engine gives 2");
    // x + y at (3, 1) is 4 against the case's 2. x - y fits both cases, so nothing is named for
    // it.
    EXPECT_EQ(target_misses_cases(made.experiment, parse_target("x+y", "xy")),
              "case 1 of 2, x = 3, y = 1: the target gives 4 and the case says 2");
    EXPECT_EQ(target_misses_cases(made.experiment, parse_target("x-y", "xy")), std::nullopt);
}

}  // namespace
}  // namespace gep
