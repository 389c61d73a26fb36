// Formulas and verdicts for chromosomes of experiments other than the classic one.
#include "solutions/experiment_formula.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "evaluation/evaluation.hpp"
#include "evaluation/general_evaluation.hpp"
#include "genome/general_population.hpp"
#include "solutions/exact_limits.hpp"
#include "study_support.hpp"

namespace gep {
namespace {

// An experiment of `functions` with one gene per entry of `genes`, each padded with a to its
// length.
struct Fixture {
    Experiment experiment;
    std::string chromosome;
};

Fixture fixture(const std::string& functions, std::int32_t head,
                const std::vector<std::string>& genes,
                const std::vector<ExperimentCase>& cases = {{1, 1}}) {
    Fixture made;
    made.experiment.functions = functions;
    made.experiment.head = head;
    made.experiment.genes = static_cast<std::int32_t>(genes.size());
    made.experiment.cases = cases;
    const auto gene_length = static_cast<std::size_t>(made.experiment.gene_length());
    for (const std::string& gene : genes)
        made.chromosome += gene + std::string(gene_length - gene.size(), 'a');
    return made;
}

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
    const std::string tail_function =
        made.chromosome.substr(0, 4) + "+" + made.chromosome.substr(5);
    for (const std::string& chromosome :
         {tail_function, made.chromosome.substr(1), "*" + made.chromosome.substr(1)}) {
        SCOPED_TRACE(chromosome);
        EXPECT_THROW(expressed_infix(made.experiment, chromosome), std::invalid_argument);
    }
}

// For rational functions the general printing is the classic one.
TEST(FormulaText, WritesRationalFunctionsAsTheClassicListingAndTheRestInTheSameStyle) {
    const GiNaC::symbol& a = formula_variable();
    for (const GiNaC::ex& rational : {target_polynomial(), (5 * a * a + 1) / a, (10 * a + 1) / 2,
                                      6 * a - a * a, a / (1 - a), GiNaC::ex(0), GiNaC::ex(-3) / 4,
                                      1 / (a * a), (a + 1) / (2 * a), GiNaC::ex(3) / (a * a - 1)}) {
        SCOPED_TRACE(rational);
        EXPECT_EQ(formula_text(rational), rational_function_text(rational));
    }
    const struct {
        GiNaC::ex formula;
        std::string text;
    } others[] = {
        {GiNaC::sqrt(a) + a * a, "a^2 + sqrt(a)"},
        {GiNaC::exp(a) * 3 / 2, "3*exp(a)/2"},  // the denominator taken out, as for (10*a + 1)/2
        {1 / GiNaC::sqrt(a), "1/sqrt(a)"},
        {(a + 1) / GiNaC::log(a), "(a + 1)/log(a)"},
        {GiNaC::pow(a, a) - GiNaC::log(2 * a), "a^a - log(2*a)"},
        {GiNaC::pow(GiNaC::sqrt(a) + 1, 2), "a + 2*sqrt(a) + 1"},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formula_text(c.formula), c.text);
    }
}

TEST(ParseTarget, ReadsFormulasInAExactlyAndNamesWhatIsWrong) {
    const GiNaC::symbol& a = formula_variable();
    const struct {
        const char* text;
        GiNaC::ex formula;
    } formulas[] = {
        {"5*a^4+4*a^3+3*a^2+2*a+1", target_polynomial()},
        {"a+sqrt(a)", a + GiNaC::sqrt(a)},
        {"0.25*a + 1.5e1", a / 4 + 15},  // decimals as the fractions they spell
        {"a*1E-3", a / 1000},
        {"-.5", GiNaC::ex(-1) / 2},
    };
    for (const auto& c : formulas) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(GiNaC::normal(parse_target(c.text) - c.formula).is_zero());
    }
    // The named functions read back as what formula_text() writes.
    for (const char* text : {"floor(a)", "ceil(2*a)", "rem(a^2, a)", "exp(a) + log(a)"})
        EXPECT_EQ(formula_text(parse_target(text)), text);

    const struct {
        const char* text;
        const char* reason;  // part of it
    } refused[] = {
        {"a+b", "symbol \"b\" not found"},
        {"a+*", "unexpected token"},
        {"", "unexpected token"},
        {"a a", "expected EOF"},
        {"1/(a-a)", "divides by zero"},
        {"sqrt(-1)*a", "not a real formula"},
        // Numbers whose exact value would take the listing minutes or all memory.
        {"2^(10^10)", "an exponent beyond 1000"},
        {"(a+1)^1001", "an exponent beyond 1000"},
        {"1e400*a", "a number beyond the double range"},
        {"((1/3)^1000)^1000+a", "a number beyond the double range"},
        {"a^2^3", "a^b^c needs parentheses"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        try {
            parse_target(c.text);
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(AnalyseExperimentSolution, JudgesOnTheCasesAsTheEngineScoresThenAgainstTheTarget) {
    const struct {
        const char* name;
        std::string functions;
        std::vector<std::string> genes;  // head 5
        std::vector<ExperimentCase> cases;
        std::optional<std::string> target;
        Verdict verdict;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture made = fixture(c.functions, 5, c.genes, c.cases);
        std::optional<GiNaC::ex> target;
        if (c.target) target = parse_target(*c.target);
        const SolutionFormula formula = analyse_solution(made.experiment, made.chromosome, target);
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict)) << formula.simplified;
        EXPECT_EQ(formula.differs_at_point, c.differs_at);
        EXPECT_FALSE(formula.differs_at.has_value());
        EXPECT_EQ(formula.solution_value, c.solution_value);
        EXPECT_EQ(formula.target_value, c.target_value);
    }
}

// Cases at `points` with the values the engine gives the chromosome there, so that every
// chromosome hits its cases and only its formula and the target decide.
std::vector<ExperimentCase> engine_cases(const Fixture& made, const std::vector<double>& points) {
    Experiment probe = made.experiment;
    probe.cases.clear();
    for (const double point : points)
        probe.cases.push_back({point, 0.0});
    std::vector<SymbolCode> codes = general_codes(probe, made.chromosome);
    GeneralEvaluator evaluate(probe, false);
    std::array<char, 1> flag{};
    std::vector<double> outputs(points.size());
    evaluate(codes, flag, outputs);
    EXPECT_NE(flag[0], STATUS_FAILED);
    for (std::size_t k = 0; k < points.size(); ++k)
        probe.cases[k].target = outputs[k];
    return probe.cases;
}

// Nested powers and every other function: printed with the parentheses the nesting needs and
// judged against the target by what the formula is, never by a reduction that changed it.
TEST(AnalyseExperimentSolution, NestedFunctionsPrintAndAreJudgedAsTheyCompute) {
    const struct {
        std::string gene;  // head 7, functions QFTEL*/%P+-
        std::string target;
        std::string simplified;
        Verdict verdict;
        std::optional<double> differs_at = std::nullopt;
        std::string solution_value = "";
        std::string target_value = "";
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
        made.experiment.cases = engine_cases(made, c.points);
        const SolutionFormula formula =
            analyse_solution(made.experiment, made.chromosome, parse_target(c.target));
        EXPECT_EQ(formula.simplified, c.simplified);
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict));
        EXPECT_EQ(formula.differs_at_point, c.differs_at);
        EXPECT_EQ(formula.solution_value, c.solution_value);
        EXPECT_EQ(formula.target_value, c.target_value);
    }
}

// The check every verdict rests on: a formula against the engine's values on the cases.
TEST(EngineDisagreement, NamesTheFirstCaseBeyondRoundingWhereAFormulaLeavesTheEngine) {
    const struct {
        std::string gene;  // head 7, functions QFTEL*/%P+-
        std::string formula;
        std::vector<double> points;
        std::optional<std::string> disagreement;
    } cases[] = {
        {"PPaaa", "a^a", {1, 2, 3}, "4 at a = 2 where the engine gives 16"},
        {"PPaaa", "(a^a)^a", {1, 2, 3}, std::nullopt},
        {"PPaaa", "a^(a^a)", {1, 2, 3}, "7625597484987 at a = 3 where the engine gives 19683"},
        // Powers of negative numbers are real where the engine's are.
        {"Paa", "a^a", {-3, -2, -1, 2}, std::nullopt},
        {"PPaaa", "a^(2*a)", {-1}, "1 at a = -1 where the engine gives -1"},
        // 0^0 is 1 to the engine.
        {"P-aaa", "0", {1, 0}, "0 at a = 0 where the engine gives 1"},
        // exp(40) + 40 - exp(40) is 32 in doubles: rounding, measured by the largest value.
        {"-+EEaaa", "a", {1, 40}, std::nullopt},
        {"Q*aa", "a", {-2}, "-2 at a = -2 where the engine gives 2"},
        // The remainder takes the sign of the number divided.
        {"%*+aaaa", "rem(a^2, 2*a)", {-3, 2}, std::nullopt},
        {"%*+aaaa", "rem(-a^2, 2*a)", {-3, 2}, "-3 at a = -3 where the engine gives 3"},
        {"Fa", "ceil(a)", {1, 1.5}, "2 at a = 1.5 where the engine gives 1"},
        // Nothing outside the engine's functions is taken for its value.
        {"Qa", "tan(a)", {1}, "undefined at a = 1 where the engine gives 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gene + " as " + c.formula);
        Fixture made = fixture("QFTEL*/%P+-", 7, {c.gene});
        made.experiment.cases = engine_cases(made, c.points);
        EXPECT_EQ(engine_disagreement(made.experiment, made.chromosome, parse_target(c.formula)),
                  c.disagreement);
    }
}

// A target that misses its own cases is named with the case, undefined or not.
TEST(TargetMissesCases, NamesTheCaseByNumberAndValue) {
    const struct {
        const char* target;
        std::vector<ExperimentCase> cases;
        std::optional<std::string> miss;
    } cases[] = {
        {"a^2", {{1, 1}, {-0.5, 0.25}}, std::nullopt},
        {"a^2", {{1, 1}, {2, 5}}, "case 2 of 2, a = 2: the target gives 4 and the case says 5"},
        {"log(a)+1/a",
         {{1, 1}, {0, 2}, {3, 27}},
         "case 2 of 3, a = 0: the target is undefined there and the case says 2"},
        {"sqrt(a)",
         {{4, 2}, {-1, 0}},
         "case 2 of 2, a = -1: the target is undefined there and the case says 0"},
        {"1/(a-2)",
         {{2, 1}},
         "case 1 of 1, a = 2: the target is undefined there and the case says 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Experiment experiment;
        experiment.cases = c.cases;
        EXPECT_EQ(target_misses_cases(experiment, parse_target(c.target)), c.miss);
    }
}

// The classic experiment given its own target reads its chromosomes as the classic listing does.
TEST(AnalyseExperimentSolution, AgreesWithTheClassicAnalysisOnClassicChromosomes) {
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
        const SolutionFormula classic_formula = analyse_solution(symbols_of(chromosome));
        const SolutionFormula formula = analyse_solution(classic, chromosome, target);
        EXPECT_EQ(formula.infix, classic_formula.infix);
        EXPECT_EQ(formula.simplified, classic_formula.simplified);
        EXPECT_EQ(formula.verdict, classic_formula.verdict);
        EXPECT_EQ(difference_point_text(formula), difference_point_text(classic_formula));
    }
}

}  // namespace
}  // namespace gep

namespace gep {
namespace {

// An experiment in `variables` with `constants`, one gene per entry of `genes` padded with the
// first variable, and cases at `points` carrying the engine's own values of the chromosome, so
// that only the formula and the target decide the verdict.
Fixture several(const std::string& variables, const std::vector<ExperimentConstant>& constants,
                const std::string& functions, const std::vector<std::string>& genes,
                const std::vector<std::vector<double>>& points) {
    Fixture made;
    made.experiment.variables = variables;
    made.experiment.constants = constants;
    made.experiment.functions = functions;
    made.experiment.head = 7;
    made.experiment.genes = static_cast<std::int32_t>(genes.size());
    const auto gene_length = static_cast<std::size_t>(made.experiment.gene_length());
    for (const std::string& gene : genes)
        made.chromosome += gene + std::string(gene_length - gene.size(), variables[0]);
    made.experiment.cases.clear();
    for (const std::vector<double>& point : points)
        made.experiment.cases.push_back(
            {point[0], 0.0, std::vector<double>(point.begin() + 1, point.end())});
    std::vector<SymbolCode> codes = general_codes(made.experiment, made.chromosome);
    GeneralEvaluator evaluate(made.experiment, false);
    std::array<char, 1> flag{};
    std::vector<double> outputs(points.size());
    evaluate(codes, flag, outputs);
    EXPECT_NE(flag[0], STATUS_FAILED);
    for (std::size_t k = 0; k < points.size(); ++k)
        made.experiment.cases[k].target = outputs[k];
    return made;
}

// Recovery is symbolic identity: what counts is the formula, not how it was written, and a
// formula that only fits the cases is told apart at a point named by every variable.
TEST(RecoveryVerdict, IsSymbolicIdentityInEveryVariable) {
    const std::vector<std::vector<double>> one{{-0.9}, {-0.3}, {0.2}, {0.7}, {1.5}};
    const std::vector<std::vector<double>> two{{0.1, 0.9}, {0.4, -0.6}, {-0.8, 0.3}, {1.2, 2}};
    const std::vector<std::vector<double>> diagonal{{1, 1}, {2, 2}, {-1, -1}, {0.5, 0.5}};
    const struct {
        const char* name;
        std::string variables;
        std::vector<ExperimentConstant> constants;
        std::string functions;
        std::vector<std::string> genes;  // head 7
        std::vector<std::vector<double>> points;
        std::string target;
        Verdict verdict;
        std::string simplified;
        std::string differs_at;  // as the listing names the point
        std::string solution_value;
        std::string target_value;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture made = several(c.variables, c.constants, c.functions, c.genes, c.points);
        const SolutionFormula formula =
            analyse_solution(made.experiment, made.chromosome, parse_target(c.target, c.variables));
        EXPECT_EQ(verdict_text(formula.verdict), verdict_text(c.verdict));
        EXPECT_EQ(formula.simplified, c.simplified);
        if (c.differs_at.empty()) {
            EXPECT_FALSE(formula.differs_at_point.has_value());
        } else {
            EXPECT_EQ(difference_place_text(formula), c.differs_at);
            EXPECT_EQ(formula.solution_value, c.solution_value);
            EXPECT_EQ(formula.target_value, c.target_value);
        }
    }
}

// A verdict holds where the chromosome (as the engine computes it) and the target are both
// defined: no simplification may widen the formula's domain into a witness, and a witness
// differs in exact arithmetic, not only after rounding. Rules that hold where both sides are
// defined (the logarithms of a product's factors, products of exponentials) count for exact.
TEST(RecoveryVerdict, HoldsWhereBothAreDefinedAndDiffersOnlyExactly) {
    const std::vector<std::vector<double>> one{{-0.9}, {-0.3}, {0.2}, {0.7}, {1.5}};
    const std::vector<std::vector<double>> positive{{0.2}, {0.7}, {1.5}};
    const struct {
        const char* name;
        std::string variables;
        std::vector<ExperimentConstant> constants;
        std::string functions;
        std::vector<std::string> genes;  // head 7
        std::vector<std::vector<double>> points;
        std::string target;
        Verdict verdict;
        std::string simplified;
        std::string differs_at = "";
        std::string solution_value = "";
        std::string target_value = "";
    } cases[] = {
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
    for (const auto& c : cases) {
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
}

// A power of numbers too large to compute exactly, though the engine's double is 0: x plus
// (1/2)^(2^256) is x to the engine, which hits every case.
Fixture tiny_power_solution() {
    return several("x", {{'h', 0.5}, {'2', 2}, {'8', 256}}, "+P", {"+xPhP28"}, {{1}, {2}});
}

TEST(RecoveryVerdict, ExactArithmeticPastItsBoundsIsUndecided) {
    const Fixture made = tiny_power_solution();
    EXPECT_EQ(expressed_infix(made.experiment, made.chromosome), "x+P(h,P(2,8))");
    const SolutionFormula judged =
        analyse_solution(made.experiment, made.chromosome, parse_target("x", "x"));
    EXPECT_EQ(verdict_text(judged.verdict), "undecided");
    EXPECT_EQ(judged.simplified.rfind("not simplified: beyond the bounds of exact arithmetic", 0),
              0u)
        << judged.simplified;
    const SolutionFormula without_target =
        analyse_solution(made.experiment, made.chromosome, std::nullopt);
    EXPECT_EQ(verdict_text(without_target.verdict), "on the cases");
    // Still a miss where the engine misses a case.
    Fixture missing = tiny_power_solution();
    missing.experiment.cases[1].target = 3;
    const SolutionFormula missed =
        analyse_solution(missing.experiment, missing.chromosome, parse_target("x", "x"));
    EXPECT_EQ(verdict_text(missed.verdict), "not on the cases");
    EXPECT_EQ(missed.differs_at_point, 2);
}

TEST(ExactLimits, StopTheNumbersTheyBoundAndOnlyWithinTheirScope) {
    const auto big_power = [] { return GiNaC::pow(GiNaC::numeric(3), 100000); };
    {
        ExactLimits limits;
        limits.number_bytes = 1024;
        const ExactLimitScope scope(limits);
        EXPECT_THROW(big_power(), BeyondExactLimits);
    }
    {
        ExactLimits limits;
        limits.held_bytes = 4096;
        const ExactLimitScope scope(limits);
        EXPECT_THROW(big_power(), BeyondExactLimits);
    }
    {
        ExactLimits limits;
        limits.time = std::chrono::milliseconds(0);
        const ExactLimitScope scope(limits);
        EXPECT_THROW(check_exact_limits(), BeyondExactLimits);
    }
    {
        const std::atomic<bool> stop{true};
        ExactLimits limits;
        limits.stop = &stop;
        const ExactLimitScope scope(limits);
        // Seen at large numbers only: 3^400000 takes 80 kB.
        EXPECT_NO_THROW(GiNaC::pow(GiNaC::numeric(3), 1000));
        EXPECT_THROW(GiNaC::pow(GiNaC::numeric(3), 400000), ExactWorkStopped);
        EXPECT_THROW(check_exact_limits(), ExactWorkStopped);
    }
    EXPECT_NO_THROW(check_exact_limits());
    EXPECT_TRUE(GiNaC::ex(big_power()).info(GiNaC::info_flags::posint));
    // A judgement sees the stop flag too.
    const std::atomic<bool> stop{true};
    const Fixture made = several("x", {}, "*+", {"*xx"}, {{1}, {2}});
    EXPECT_THROW(
        analyse_solution(made.experiment, made.chromosome, parse_target("x^2", "x"), &stop),
        ExactWorkStopped);
}

// The checks on the cases read every variable: a miss names the whole case, and the formula is
// held to the engine's values there.
TEST(RecoveryVerdict, CasesAreReadWithEveryVariable) {
    Fixture made = several("xy", {}, "*+-", {"-xy"}, {{3, 1}, {5, 2}});
    made.experiment.cases[1].target = 4;  // 5 - 2 is 3
    const SolutionFormula missed =
        analyse_solution(made.experiment, made.chromosome, parse_target("x-y", "xy"));
    EXPECT_EQ(verdict_text(missed.verdict), "not on the cases");
    EXPECT_EQ(difference_place_text(missed), "x = 5, y = 2");
    EXPECT_EQ(missed.solution_value, "3");
    EXPECT_EQ(missed.target_value, "4");

    made = several("xy", {}, "*+-", {"-xy"}, {{3, 1}, {5, 2}});
    EXPECT_EQ(engine_disagreement(made.experiment, made.chromosome, parse_target("y-x", "xy")),
              "-2 at x = 3, y = 1 where the engine gives 2");
    EXPECT_EQ(target_misses_cases(made.experiment, parse_target("x+y", "xy")),
              "case 1 of 2, x = 3, y = 1: the target gives 4 and the case says 2");
    EXPECT_EQ(target_misses_cases(made.experiment, parse_target("x-y", "xy")), std::nullopt);
}

// Thousands of levels would overflow the reader's stack; 65 is read.
TEST(ParseTarget, RefusesNestingDeeperThan65) {
    const auto repeat = [](const std::string& part, int count) {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += part;
        return text;
    };
    const struct {
        const char* name;
        std::string open;
        std::string close;
    } shapes[] = {{"parentheses", "(", ")"}, {"signs", "-", ""}, {"calls", "sin(", ")"}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_NO_THROW(parse_target(repeat(shape.open, 65) + "a" + repeat(shape.close, 65)));
        for (const int depth : {66, 8000}) {
            try {
                parse_target(repeat(shape.open, depth) + "a" + repeat(shape.close, depth));
                ADD_FAILURE() << depth << " levels were read";
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(std::string(error.what()), "nested more than 65 deep");
            }
        }
    }
}

TEST(ParseTarget, ReadsTheExperimentsVariablesOnly) {
    EXPECT_EQ(formula_text(parse_target("x*y + sin(x)", "xy")), "x*y + sin(x)");
    try {
        parse_target("x + a", "xy");
        ADD_FAILURE() << "a is no variable of this experiment";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("the variables are x, y"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(parse_target("x", "a"), std::invalid_argument);
}

}  // namespace
}  // namespace gep
