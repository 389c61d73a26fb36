#include "solutions/experiment_formula.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "evaluation/linear_scaling.hpp"
#include "solutions/engine_check.hpp"
#include "solutions/exact_limits.hpp"
#include "solutions/exact_reduction.hpp"
#include "solutions/formula_building.hpp"
#include "solutions/formula_printing.hpp"
#include "solutions/named_functions.hpp"
#include "solutions/point_values.hpp"

namespace gep {
namespace {

using namespace exact_formula;

// In the one variable `a`.
bool is_rational_function(const ex& formula, const GiNaC::symbol& a) {
    const Fraction parts = reduce(formula);
    for (const ex& part : {parts.numerator, parts.denominator}) {
        const ex polynomial = part.expand();
        if (!polynomial.is_polynomial(a)) return false;
        // Term by term: a^1000 has one coefficient, not a thousand.
        const bool sum = GiNaC::is_a<GiNaC::add>(polynomial);
        for (std::size_t t = 0; t < (sum ? polynomial.nops() : 1); ++t) {
            const ex term = sum ? polynomial.op(t) : polynomial;
            const ex c = term.coeff(a, term.degree(a));
            if (!GiNaC::is_a<numeric>(c) || !GiNaC::ex_to<numeric>(c).is_rational()) return false;
        }
    }
    return true;
}

struct Difference {
    std::vector<double> at;  // the variables' values
    std::string solution;
    std::string target;
};

// ---- witnesses: points where the chromosome and the target differ

// The chromosome and its target, as the search for a difference needs them.
struct Judged {
    const Experiment& experiment;
    std::vector<GeneTree> trees;
    const ex& target;
    std::optional<LinearFit> fit;  // the chromosome's scaling, when the experiment scales
};

// A double as the exact rational number it is.
ex exact_number(double value) {
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent);
    const auto whole = static_cast<long>(std::ldexp(mantissa, 53));
    return GiNaC::numeric(whole) * GiNaC::numeric(2).power(exponent - 53);
}

// A + B (formula), A and B exact.
ex scaled_exactly(const LinearFit& fit, const ex& formula) {
    return exact_number(fit.intercept) + exact_number(fit.slope) * formula;
}

// The chromosome's value at `point` as the engine computes it, in doubles, genes joined by +.
std::optional<Checked> chromosome_value(const Judged& judged, const Point& point) {
    TerminalValues terminals{};
    for (std::size_t v = 0; v < point.letters.size(); ++v)
        terminals[static_cast<unsigned char>(point.letters[v])] = point.values[v];
    for (const ExperimentConstant& constant : judged.experiment.constants)
        terminals[static_cast<unsigned char>(constant.symbol)] = constant.value;
    std::optional<Checked> sum;
    for (const GeneTree& tree : judged.trees) {
        const std::optional<Checked> gene = gene_value(tree, 0, terminals);
        if (!gene) return std::nullopt;
        if (!sum) {
            sum = gene;
            continue;
        }
        Checked joined{0.0, std::max(sum->largest, gene->largest)};
        if (!apply_checked('+', sum->value, gene->value, joined)) return std::nullopt;
        sum = joined;
    }
    if (sum && judged.fit) {
        Checked product{0.0, std::max(sum->largest, std::fabs(judged.fit->slope))};
        if (!apply_checked('*', judged.fit->slope, sum->value, product)) return std::nullopt;
        Checked scaled{0.0, std::max(product.largest, std::fabs(judged.fit->intercept))};
        if (!apply_checked('+', judged.fit->intercept, product.value, scaled)) return std::nullopt;
        sum = scaled;
    }
    return sum;
}

// The chromosome's exact value at `point`, node by node with the engine's domain (a logarithm
// of a number not above 0 fails, and so on); none where a node fails or the value is not real.
std::optional<ex> exact_chromosome_value(const Judged& judged, const Point& point) {
    const GiNaC::exmap at = point.exact_substitution();
    ex sum = 0;
    for (const GeneTree& tree : judged.trees) {
        const NodeFormula gene = node_formula(judged.experiment, tree, 0, at);
        if (!gene.value) return std::nullopt;
        sum += *gene.value;
    }
    return judged.fit ? scaled_exactly(*judged.fit, sum) : sum;
}

bool is_rounding(const ex& node) {
    return is_ex_the_function(node, floor_function) || is_ex_the_function(node, ceiling_function) ||
           is_ex_the_function(node, remainder_function);
}

// GiNaC's precision for the time of a confirmation.
class Precision {
  public:
    explicit Precision(long digits) : saved_(GiNaC::Digits) { GiNaC::Digits = digits; }
    ~Precision() { GiNaC::Digits = saved_; }
    Precision(const Precision&) = delete;
    Precision& operator=(const Precision&) = delete;

  private:
    long saved_;
};

// The digits of a confirmation, and the part of the largest value a difference must pass there.
constexpr long CONFIRMING_DIGITS = 50;
constexpr double CONFIRMED_GAP = 1e-30;

// Whether two exact values at a point differ: their difference a rational number other than 0,
// or a constant whose value at CONFIRMING_DIGITS digits is clearly away from 0. A floor, ceil or
// rem GiNaC left standing (of a constant too near a whole number to tell) decides nothing.
bool differ_exactly(const ex& mine, const ex& theirs) {
    const ex gap = mine - theirs;
    if (is_rational_number(gap)) return !gap.is_zero();
    for (const ex& side : {mine, theirs}) {
        if (std::any_of(side.preorder_begin(), side.preorder_end(), is_rounding)) return false;
    }
    try {
        const Precision precision(CONFIRMING_DIGITS);
        double largest = 1.0;
        for (const ex& side : {mine, theirs}) {
            const ex value = side.evalf();
            if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real())
                return false;
            largest = std::max(largest, std::fabs(GiNaC::ex_to<numeric>(value).to_double()));
        }
        const ex value = gap.evalf();
        if (!GiNaC::is_a<numeric>(value) || !GiNaC::ex_to<numeric>(value).is_real()) return false;
        return std::fabs(GiNaC::ex_to<numeric>(value).to_double()) > CONFIRMED_GAP * largest;
    } catch (const std::domain_error&) {
        return false;
    }
}

// The target's exact value at `point`; none where it is undefined or not real.
std::optional<ex> exact_target_value(const ex& target, const Point& point) {
    try {
        const ex value = target.subs(point.exact_substitution());
        const ex number = value.evalf();
        if (!GiNaC::is_a<numeric>(number) || !GiNaC::ex_to<numeric>(number).is_real())
            return std::nullopt;
        return value;
    } catch (const std::domain_error&) {
        return std::nullopt;  // a pole
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// An exact value as the double nearest it.
std::string double_text(const ex& value) {
    const Precision precision(CONFIRMING_DIGITS);
    return shortest_text(GiNaC::ex_to<numeric>(value.evalf()).to_double());
}

// Rational functions, exactly: N/D and n/d differ where N d - n D does not vanish, a polynomial
// with finitely many roots, and the chromosome and the target are undefined at finitely many
// whole a, so the search from a = 1 ends.
std::optional<Difference> rational_difference(const Judged& judged, const ex& formula,
                                              const GiNaC::symbol& a) {
    const ex mine = GiNaC::normal(formula).numer_denom();  // rational: no power to lose
    const ex theirs = GiNaC::normal(judged.target).numer_denom();
    const ex gap = (mine.op(0) * theirs.op(1) - theirs.op(0) * mine.op(1)).expand();
    for (long k = 1;; ++k) {
        check_exact_limits();
        if (gap.subs(a == k).is_zero()) continue;
        const ex denominator = theirs.op(1).subs(a == k);
        const Point point{judged.experiment.variables, {static_cast<double>(k)}};
        if (denominator.is_zero() || !exact_chromosome_value(judged, point)) continue;
        const auto value_at = [k, &a](const ex& parts) {
            return numeric_text(parts.op(0).subs(a == k) / parts.op(1).subs(a == k));
        };
        return Difference{{static_cast<double>(k)}, value_at(mine), value_at(theirs)};
    }
}

// Formulas beyond rational functions, over the grid: the first point where the chromosome as the
// engine computes it and the target are both defined and differ, first beyond rounding in doubles
// and then in exact arithmetic. sqrt(a^2) + a is a + sqrt(a) wherever the latter is defined, which
// a difference of domains would hide; exp(-exp(-49)) is 1 in doubles and below 1 exactly.
std::optional<Difference> numeric_difference(const Judged& judged) {
    for (const Point& point : search_grid(judged.experiment.variables)) {
        check_exact_limits();
        const std::optional<Checked> mine = chromosome_value(judged, point);
        if (!mine) continue;
        const std::optional<Checked> theirs = value_at(judged.target, point);
        if (!theirs) continue;
        const double scale = std::max({1.0, mine->largest, theirs->largest});
        if (std::fabs(mine->value - theirs->value) <= 1e-9 * scale) continue;
        const std::optional<ex> exact_mine = exact_chromosome_value(judged, point);
        const std::optional<ex> exact_theirs = exact_target_value(judged.target, point);
        if (!exact_mine || !exact_theirs || !differ_exactly(*exact_mine, *exact_theirs)) continue;
        return Difference{point.values, double_text(*exact_mine), double_text(*exact_theirs)};
    }
    return std::nullopt;
}

}  // namespace

bool is_identity(const ex& formula, const ex& target) {
    return is_identically_zero(formula - target);
}

namespace {

// The point by its variables, where they are other than a alone.
void set_variables(const Experiment& experiment, const std::vector<double>& values,
                   SolutionFormula& result) {
    if (experiment.variables == "a") return;
    for (std::size_t v = 0; v < values.size(); ++v)
        result.differs_at_variables.emplace_back(experiment.variables[v], values[v]);
}

}  // namespace

namespace {

// The first case the chromosome misses, as the verdict NotOnTheCases with its point and both
// values; false when it hits every case.
bool mark_missed_case(const Experiment& experiment, std::string_view chromosome,
                      SolutionFormula& result) {
    const std::optional<CaseMiss> miss = first_missed_case(experiment, chromosome);
    if (!miss) return false;
    const ExperimentCase& missed = experiment.cases[miss->index];
    result.verdict = Verdict::NotOnTheCases;
    result.differs_at_point = missed.a;
    set_variables(experiment, case_point(experiment, missed).values, result);
    result.solution_value = miss->value ? shortest_text(*miss->value) : "undefined";
    result.target_value = shortest_text(missed.target);
    return true;
}

// A solution that hits every case but whose formula passes what exact arithmetic may spend.
void beyond_limits(const Experiment& experiment, std::string_view chromosome, bool has_target,
                   const std::string& reason, SolutionFormula& result) {
    result.simplified = "not simplified: beyond the bounds of exact arithmetic (" + reason + ")";
    result.verdict = has_target ? Verdict::Undecided : Verdict::OnTheCases;
    mark_missed_case(experiment, chromosome, result);
}

// The numbers c0 and c1 with target = c0 + c1 f identically, where f varies; none when the
// target is no such line in f.
std::optional<std::pair<double, double>> affine_coefficients(const Experiment& experiment,
                                                             const ex& f, const ex& target) {
    std::optional<ex> slope;
    for (const char letter : experiment.variables) {
        const GiNaC::symbol& x = variable_symbol(letter);
        const ex df = GiNaC::normal(f.diff(x));
        if (df.is_zero()) continue;
        slope = GiNaC::normal(target.diff(x) / df);
        break;
    }
    // A constant f: the fit's slope is 0, and only a constant target is a line in it.
    if (!slope) slope = ex(0);
    const ex intercept = GiNaC::normal(target - *slope * f);
    for (const char letter : experiment.variables) {
        const GiNaC::symbol& x = variable_symbol(letter);
        if (slope->has(x) || intercept.has(x)) return std::nullopt;
    }
    const ex c0 = GiNaC::evalf(intercept);
    const ex c1 = GiNaC::evalf(*slope);
    if (!GiNaC::is_a<GiNaC::numeric>(c0) || !GiNaC::is_a<GiNaC::numeric>(c1)) return std::nullopt;
    const auto& n0 = GiNaC::ex_to<GiNaC::numeric>(c0);
    const auto& n1 = GiNaC::ex_to<GiNaC::numeric>(c1);
    if (!n0.is_real() || !n1.is_real()) return std::nullopt;
    return std::pair{n0.to_double(), n1.to_double()};
}

bool within_tolerance(double fitted, double truth) {
    return std::fabs(fitted - truth) <= CONSTANTS_TOLERANCE * std::max(1.0, std::fabs(truth));
}

SolutionFormula judge_solution(const Experiment& experiment, std::string_view chromosome,
                               const std::optional<ex>& target) {
    SolutionFormula result;
    result.infix = expressed_infix(experiment, chromosome);
    std::optional<LinearFit> fit;
    if (experiment.linear_scaling) {
        fit = chromosome_fit(experiment, chromosome);
        if (fit)
            result.infix = shortest_text(fit->intercept) + " + " + shortest_text(fit->slope) +
                           "*(" + result.infix + ")";
    }
    ExperimentFormula built = experiment_formula(experiment, chromosome);
    if (!built.formula) {
        result.simplified = "undefined: fails for every a at " + built.fails_at;
        return result;
    }
    // Shown with A and B as floats; judged with them as the exact numbers they are.
    ex shown = *built.formula;
    const ex unscaled = *built.formula;
    if (fit) {
        shown = GiNaC::numeric(fit->intercept) + GiNaC::numeric(fit->slope) * shown;
        built.formula = scaled_exactly(*fit, *built.formula);
    }
    try {
        result.simplified = formula_text(shown);
    } catch (const std::domain_error&) {
        // normal() meeting a division by something identically 0 that no node saw.
        result.simplified = "undefined: divides by an expression that is identically 0";
        return result;
    }
    if (mark_missed_case(experiment, chromosome, result)) return result;
    // Every verdict against the target rests on GiNaC's reductions, so they must first give the
    // engine's values on the cases, and the formula as built too.
    std::vector<ex> checked{*built.formula, reduced_formula(*built.formula)};
    try {
        // The text as printed, read back: the printing has reductions of its own.
        checked.push_back(parse_target(result.simplified, experiment.variables));
    } catch (const std::invalid_argument&) {
        // Beyond what a target may hold; the formula itself is checked all the same.
    }
    for (const ex& formula : checked) {
        if (const auto disagreement = engine_disagreement(experiment, chromosome, formula)) {
            result.simplified += " (" + *disagreement + ")";
            result.verdict = target ? Verdict::Unverified : Verdict::OnTheCases;
            return result;
        }
    }
    if (!target) {
        result.verdict = Verdict::OnTheCases;
        return result;
    }
    const Judged judged{experiment, experiment_trees(experiment, chromosome), *target, fit};
    std::optional<Difference> difference;
    const std::string_view letters = experiment.variables;
    // The search from 1 ends for rational functions of one variable only: x - y has roots at
    // every x = y.
    const bool one_variable = letters.size() == 1;
    bool up_to_constants = false;
    if (fit) {
        std::optional<std::pair<double, double>> line;
        try {
            line = affine_coefficients(experiment, unscaled, *target);
        } catch (const std::domain_error&) {
            // A derivative that divides by 0: no line.
        }
        result.affine_in_target = line.has_value();
        up_to_constants = line && within_tolerance(fit->intercept, line->first) &&
                          within_tolerance(fit->slope, line->second);
    }
    if (is_identity(*built.formula, *target)) {
        // Only if no point shows a difference: an identity that numbers deny is no identity.
        difference = numeric_difference(judged);
        if (!difference) {
            result.verdict = Verdict::Exact;
            return result;
        }
    } else if (up_to_constants) {
        result.verdict = Verdict::ExactUpToConstants;
        return result;
    } else if (one_variable && is_rational_function(*built.formula, variable_symbol(letters[0])) &&
               is_rational_function(*target, variable_symbol(letters[0]))) {
        difference = rational_difference(judged, *built.formula, variable_symbol(letters[0]));
    } else {
        difference = numeric_difference(judged);
    }
    if (!difference) {
        result.verdict = Verdict::Undecided;
        return result;
    }
    result.verdict = Verdict::OnlyOnTheCases;
    result.differs_at_point = difference->at.front();
    set_variables(experiment, difference->at, result);
    result.solution_value = difference->solution;
    result.target_value = difference->target;
    return result;
}

}  // namespace

SolutionFormula analyse_solution(const Experiment& experiment, std::string_view chromosome,
                                 const std::optional<ex>& target, const std::atomic<bool>* stop) {
    ExactLimits limits;
    limits.stop = stop;
    const ExactLimitScope scope(limits);
    try {
        return judge_solution(experiment, chromosome, target);
    } catch (const BeyondExactLimits& beyond) {
        SolutionFormula result;
        result.infix = expressed_infix(experiment, chromosome);
        beyond_limits(experiment, chromosome, target.has_value(), beyond.what(), result);
        return result;
    } catch (const std::bad_alloc&) {
        // The machine's memory, or a limit on it, ran out first; what was held is free again.
        SolutionFormula result;
        result.infix = expressed_infix(experiment, chromosome);
        beyond_limits(experiment, chromosome, target.has_value(), "memory ran out", result);
        return result;
    }
}

}  // namespace gep
